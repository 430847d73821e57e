// The sandbox every test case runs in fails a case that leaves a process
// running, kills what it left, and lets through what ends by itself; the named
// semaphores made for its root go with it, and only those.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "VeqRoot.h"

namespace {

struct SandboxCase {
    const char* name;
    std::vector<std::string> options;  // before the command: "--gui"
    std::string script;                // sh -c script; "PIDFILE" is replaced by a path
    int status;                        // the sandbox's exit status
    bool reportsLeftovers;
};

std::ostream& operator<<(std::ostream& out, const SandboxCase& c) { return out << c.name; }

class TestSandbox : public testing::TestWithParam<SandboxCase> {};

TEST_P(TestSandbox, FailsACaseThatLeavesAProcessAndEndsIt) {
    const SandboxCase& c = GetParam();
    veqtest::TempDir folder;
    const std::string pidFile = folder / "pid";
    std::string script = c.script;
    for (auto at = script.find("PIDFILE"); at != std::string::npos; at = script.find("PIDFILE"))
        script.replace(at, 7, pidFile);

    std::vector<std::string> argv{VEQ_TEST_SANDBOX};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.insert(argv.end(), {"/bin/sh", "-c", script});
    const veqtest::ChildResult result = veqtest::RunProgram(argv, {}, 60);

    ASSERT_TRUE(result.exited) << result.output;
    EXPECT_EQ(result.status, c.status) << result.output;
    const bool reported = result.output.find("left these processes running") != std::string::npos;
    EXPECT_EQ(reported, c.reportsLeftovers) << result.output;
    // Whatever the case started has ended: by itself, or killed by the sandbox.
    if (veqtest::FileExists(pidFile)) {
        const int pid = std::atoi(veqtest::ReadFile(pidFile).c_str());
        ASSERT_GT(pid, 0);
        const bool ended = veqtest::WaitFor([&]() { return !veqtest::ProcessRunning(pid); });
        EXPECT_TRUE(ended);
        if (!ended) kill(pid, SIGKILL);  // its mark was the inner sandbox's: ours would not find it
        if (c.reportsLeftovers) {
            EXPECT_NE(result.output.find(std::to_string(pid) + ": sleep 300"), std::string::npos) << result.output;
        }
    }
}

// "setsid" puts the process in a session of its own, as a started agent is.
const SandboxCase kCases[] = {
    {"NothingLeftKeepsTheStatus", {}, "exit 3", 3, false},
    {"ADetachedProcessLeftFails", {}, "setsid sh -c 'echo $$ > PIDFILE; exec sleep 300' >/dev/null 2>&1 &"
                                      " while [ ! -s PIDFILE ]; do sleep 0.01; done", 1, true},
    {"AFailingCaseKeepsItsStatus", {}, "setsid sh -c 'echo $$ > PIDFILE; exec sleep 300' >/dev/null 2>&1 &"
                                       " while [ ! -s PIDFILE ]; do sleep 0.01; done; exit 4", 4, true},
    {"AChildEndingSoonAfterIsWaitedFor", {}, "(echo $$ > PIDFILE; sleep 0.5) >/dev/null 2>&1 & exit 0", 0, false},
    {"TheVirtualDisplayIsNoLeftover", {"--gui"}, "exit 0", 0, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, TestSandbox, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<SandboxCase>& info) { return info.param.name; });

// The suffix of a root's semaphores as a process under that root names them.
std::string SuffixUnderRoot(const std::string& root) {
    const std::string out = veqtest::SandboxDir() + "/suffix.txt";
    const veqtest::ChildResult child = veqtest::RunInChild([&] {
        setenv("VEQ_ROOT", root.c_str(), 1);
        veqtest::WriteFile(out, veqplatform::RootSuffix());
        return 0;
    });
    return child.exited && child.status == 0 ? veqtest::ReadFile(out) : "child failed";
}

std::string ScriptSuffix(const std::string& root) {
    const veqtest::ChildResult result = veqtest::RunProgram({VEQ_SCRIPTS_DIR "/root-suffix", root}, {}, 30);
    std::string text = result.output;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

TEST(TestSandboxSemaphores, TheScriptNamesARootsSemaphoresAsTheProgramsDo) {
    veqtest::TempDir box;
    const std::string odd = box / "a root \xc3\xa4 $x";
    ASSERT_EQ(::mkdir(odd.c_str(), 0700), 0);
    ASSERT_EQ(::symlink(odd.c_str(), (box / "link").c_str()), 0);
    for (const std::string& root : {box.Path(), odd, box / "link"}) {
        SCOPED_TRACE(root);
        const std::string suffix = SuffixUnderRoot(root);
        EXPECT_EQ(suffix.size(), 17u);
        EXPECT_EQ(ScriptSuffix(root), suffix);
    }
}

TEST(TestSandboxSemaphores, OnlyTheSemaphoresOfTheSandboxRootGo) {
    veqtest::TempDir folder;
    const std::string suffixFile = folder / "suffix";
    // The case makes one for its own root and one for another; the test then
    // removes the other.
    const std::string other = "/dev/shm/sem.VEQ_SANDBOX_TEST_" + std::to_string(::getpid());
    const std::string script = std::string("s=$(") + VEQ_SCRIPTS_DIR + "/root-suffix \"$VEQ_ROOT\"); echo \"$s\" > " +
                               suffixFile + "; touch /dev/shm/sem.VEQ_XML_MUTEX$s /dev/shm/sem.VEQ_OTHER$s " + other;
    const veqtest::ChildResult result = veqtest::RunProgram({VEQ_TEST_SANDBOX, "/bin/sh", "-c", script}, {}, 60);
    ASSERT_TRUE(result.exited && result.status == 0) << result.output;
    std::string suffix = veqtest::ReadFile(suffixFile);
    while (!suffix.empty() && suffix.back() == '\n') suffix.pop_back();
    ASSERT_EQ(suffix.size(), 17u);
    EXPECT_FALSE(veqtest::FileExists("/dev/shm/sem.VEQ_XML_MUTEX" + suffix));
    EXPECT_FALSE(veqtest::FileExists("/dev/shm/sem.VEQ_OTHER" + suffix));
    EXPECT_TRUE(veqtest::FileExists(other));
    ::unlink(other.c_str());
}

}  // namespace
