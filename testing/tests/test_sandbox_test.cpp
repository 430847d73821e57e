// The sandbox every test case runs in fails a case that leaves a process
// running, kills what it left, and lets through what ends by itself.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "TestSupport.h"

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
        if (c.reportsLeftovers)
            EXPECT_NE(result.output.find(std::to_string(pid) + ": sleep 300"), std::string::npos) << result.output;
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

}  // namespace
