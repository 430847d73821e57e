// How dropwell-host starts and stops, with real processes: SIGTERM and SIGHUP
// are honoured within five seconds whatever the service is doing, with the
// service's whole stop done (exit status 0, the record of placed files written,
// the staging folder removed, nothing half-written); a stop the host has to
// give up on ends with status 3; one host runs per user and root; --help
// starts nothing; and what the service library exports.
#include "../support/ServiceTest.h"
#include "TestSupport.h"
#include "VeqRoot.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <tuple>
#include <utility>
#include <vector>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace {

using veqtest::FileExists;
using veqtest::ReadFile;
using veqtest::WaitFor;

// The time the host has to stop in. Under ThreadSanitizer the end of the
// process itself takes longer (the sanitizer's own work at exit, after the
// host has ended its work), so the limit leaves room for it there.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VEQ_TEST_UNDER_TSAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__) || defined(VEQ_TEST_UNDER_TSAN)
constexpr auto kStopLimit = std::chrono::seconds(10);
#else
constexpr auto kStopLimit = std::chrono::seconds(5);
#endif
using dwtest::kArrival;
constexpr int kBigJob = 301;

std::string HostProgram() {
    return veqtest::BuildDir() + "/bin/dropwell-host";
}

bool LogHas(const std::string& text) {
    return dwtest::ServiceLog().find(text) != std::string::npos;
}

// Whether the hung controller holds a call of function unanswered.
bool Holds(dwtest::SimulatorProcess& sim, const std::string& function) {
    const Json::Value status = sim.Ctl({"status"});
    for (const auto& held : status["held"]) {
        if (held.asString() == function) return true;
    }
    return false;
}

// The service's record of the files it placed (whatever the record's name in
// the service folder), or "" when there is none.
std::string PlacedFilesRecord() {
    std::string record;
    for (const auto& name : veqtest::FolderEntries(dwtest::ServiceFolder())) {
        if (name.rfind("PlacedFiles", 0) == 0) record += ReadFile(dwtest::ServiceFolder() + "/" + name);
    }
    return record;
}

class HostStopTest;

struct StopCase {
    const char* name;
    // Brings the service to the state in which the signal comes; false when it could not.
    std::function<bool(HostStopTest&)> prepare;
};

void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }

// A controller with a big job (several pieces) and a small one, a folder to
// map them into, and a host that uses the SDK's own time-out (a minute), as a
// host does outside the tests. The signal ends the host within the test.
class HostStopTest : public dwtest::ServiceTest, public ::testing::WithParamInterface<std::tuple<StopCase, int>> {
public:
    void SetUp() override {
        Json::Value jobs(Json::arrayValue);
        Json::Value big = dwtest::Job(kBigJob, "Big", {"PDF"}, 3);
        big["paddingBytesPerPage"] = 1 << 20;
        jobs.append(big);
        jobs.append(dwtest::Job(302, "Small", {"TIFF"}));
        StartController(dwtest::Fixture({{"Scans", {"pw", jobs}}}));
        folder = Folder("Mapped");
        bigBytes = dwtest::ControllerBytes(sim->Port(), "Scans", "pw", kBigJob, "PDF");
    }
    void TearDown() override {
        if (sim) sim->Ctl({"resume"});
    }
    void StartHostWithTheSdksTimeOut() { StartHost({{"VELLORA_TIMEOUT_MS", ""}}); }
    void StartAndMap() {
        StartHostWithTheSdksTimeOut();
        Map("Scans", folder, "pw");
    }
    // Starts, maps and waits until both jobs are in the folder.
    bool StartMapAndPlaceBoth() {
        StartAndMap();
        return Arrived(folder, {"Small.TIFF", "Big.PDF"});
    }
    bool StagingHasFile() const { return !veqtest::FolderEntries(dwtest::StagingFolder()).empty(); }
    std::string Details() const {
        std::string text = "folder:";
        for (const auto& n : veqtest::FolderEntries(folder)) text += " " + n;
        text += "\nstaging:";
        for (const auto& n : veqtest::FolderEntries(dwtest::StagingFolder())) text += " " + n;
        return text + "\nhost:\n" + (host ? host->Output() : std::string()) + "\nlog:\n" + dwtest::ServiceLog();
    }

    using ServiceTest::host;
    using ServiceTest::sim;
    std::string folder, bigBytes;
};

// Whatever the service is doing, SIGTERM or SIGHUP ends the host in time with
// status 0 after the service's whole stop: the staging folder is gone, the
// record names every job file in the mapped folder, and that folder holds no
// partial job.
TEST_P(HostStopTest, TheSignalEndsTheHostInTimeAfterAWholeStop) {
    const StopCase& stopCase = std::get<0>(GetParam());
    ASSERT_TRUE(stopCase.prepare(*this)) << Details();
    const auto sent = std::chrono::steady_clock::now();
    host->Raw().Signal(std::get<1>(GetParam()));
    int status = -1;
    EXPECT_TRUE(host->Raw().Wait(kStopLimit, status)) << Details();
    EXPECT_EQ(status, 0) << "waited " << std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::chrono::steady_clock::now() - sent)
                                             .count()
                         << " ms\n"
                         << Details();
    if (FileExists(folder + "/Big.PDF")) {
        EXPECT_EQ(ReadFile(folder + "/Big.PDF"), bigBytes);
    }
    const std::string record = PlacedFilesRecord();
    for (const auto& name : veqtest::FolderEntries(folder)) {
        EXPECT_TRUE(name == "Big.PDF" || name == "Small.TIFF") << name;
        EXPECT_NE(record.find(folder + "/" + name), std::string::npos) << name << " is not in the record\n"
                                                                               << record;
    }
    EXPECT_FALSE(FileExists(dwtest::StagingFolder())) << Details();
    EXPECT_NE(host->Output().find("dropwell-host: service stopped"), std::string::npos) << Details();
    EXPECT_TRUE(LogHas(" Dropwell stopped")) << Details();
}

INSTANTIATE_TEST_SUITE_P(
    Lifecycle, HostStopTest,
    ::testing::Combine(::testing::Values(
        // Connected and idle; the controller stops answering. Closing the
        // session must not wait for the SDK's time-out.
        StopCase{"HungControllerWhileIdle",
                 [](HostStopTest& s) {
                     if (!s.StartMapAndPlaceBoth()) return false;
                     s.sim->Ctl({"hang"});
                     return true;
                 }},
        // The user deletes a job's file; the controller stops answering just
        // before the deletion is sent, which then waits for an answer.
        StopCase{"HungControllerMidDeletion",
                 [](HostStopTest& s) {
                     if (!s.StartMapAndPlaceBoth()) return false;
                     s.sim->Ctl({"hang"});
                     ::unlink((s.folder + "/Small.TIFF").c_str());
                     return WaitFor([&] { return Holds(*s.sim, "SCAN_deleteJobInMailbox"); }, kArrival);
                 }},
        // A transfer of 150 kB/s: each piece of 1 MiB takes seven seconds; the
        // first is staged, the second on its way.
        StopCase{"SlowTransfer",
                 [](HostStopTest& s) {
                     s.sim->Ctl({"slow-transfer", std::to_string(kBigJob), "150000"});
                     s.StartAndMap();
                     return WaitFor([&] { return s.StagingHasFile(); }, kArrival);
                 }},
        StopCase{"HungControllerMidTransfer",
                 [](HostStopTest& s) {
                     s.sim->Ctl({"slow-transfer", std::to_string(kBigJob), "1000000"});
                     s.StartAndMap();
                     if (!WaitFor([&] { return s.StagingHasFile(); }, kArrival)) return false;
                     s.sim->Ctl({"hang"});
                     return true;
                 }},
        // The controller hangs before the service connects: the connect waits
        // for the controller's first answer.
        StopCase{"ConnectToHungController",
                 [](HostStopTest& s) {
                     s.sim->Ctl({"hang"});
                     s.StartAndMap();
                     return WaitFor([&] { return Holds(*s.sim, "INIT_connectUTF8"); }, kArrival);
                 }},
        // A mapping file of almost two megabytes of attribute text, being read.
        StopCase{"HugeMappingFile",
                 [](HostStopTest& s) {
                     const std::string huge(640 << 10, 'x');
                     veqtest::WriteFile(dwtest::ServiceFolder() + "/VEQ_Dropwell.xml",
                                        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Dropwell><Zelto NameIP=\"127.0.0.1\" "
                                        "DisplayName=\"" + huge + "\" Status=\"1\"><MappedFolder Mailbox=\"" + huge +
                                            "\" MailboxName=\"" + huge + "\" Folder=\"" + s.folder +
                                            "\" Status=\"1\"/></Zelto></Dropwell>\n");
                     s.StartHostWithTheSdksTimeOut();
                     return WaitFor([] { return LogHas("Start ServerConnectionThread"); }, kArrival);
                 }}),
                       ::testing::Values(SIGTERM, SIGHUP)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) == SIGHUP ? "Sighup" : "Sigterm");
    });

// A service whose stop does not end within the host's limit: the host ends
// without waiting for it, and its status says so.
TEST(HostStopLimit, AStopThatDoesNotEndInTimeEndsTheHostWithStatus3) {
    veqtest::TempDir box;
    ::mkdir((box / "bin").c_str(), 0755);
    ::mkdir((box / "lib").c_str(), 0755);
    ASSERT_EQ(veqtest::RunProgram({"/bin/cp", HostProgram(), box / "bin/dropwell-host"}).status, 0);
    ASSERT_EQ(veqtest::RunProgram({"/bin/cp", veqtest::BuildDir() + "/lib/libdropwell_stuck_service.so",
                                   box / "lib/libDropwell.so"})
                  .status,
              0);
    dwtest::Process host;
    const std::string output = box / "host.out";
    host.Start({box / "bin/dropwell-host"}, {}, output);
    const auto started = [&] { return FileExists(output) && ReadFile(output).find("service started") != std::string::npos; };
    ASSERT_TRUE(WaitFor(started)) << ReadFile(output);
    host.Signal(SIGTERM);
    int status = -1;
    ASSERT_TRUE(host.Wait(std::chrono::seconds(20), status)) << ReadFile(output);
    EXPECT_EQ(status, 3) << ReadFile(output);
    EXPECT_NE(ReadFile(output).find("did not stop within"), std::string::npos) << ReadFile(output);
}

// ---- One host per user and root -------------------------------------------------------

// The host's lock lies in the user's home as the user database names it,
// under the root: never in the service folder that every user may write, and
// nowhere that XDG_RUNTIME_DIR or HOME, which differ between a desktop session
// and ssh or cron, would move.
std::string LockFolder() {
    const struct passwd* user = ::getpwuid(::geteuid());
    return veqplatform::UnderRoot(user ? user->pw_dir : "/");
}

std::string LockFile() {
    return LockFolder() + "/.veqora-dropwell-host-" + std::to_string(::geteuid()) + veqplatform::RootSuffix() +
           ".lock";
}

void MakeLockFolder() {
    veqtest::RunProgram({"/bin/mkdir", "-p", LockFolder()});
}

struct RefusalCase {
    const char* name;
    // Makes the second start meet its case; returns what must stay untouched.
    std::function<std::string(veqtest::TempDir&, std::unique_ptr<dwtest::HostProcess>&)> prepare;
    const char* says;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class SecondHostTest : public ::testing::TestWithParam<RefusalCase> {};

// The host that cannot have the lock says why and ends with status 1 at once,
// without starting a service; a host that runs is not disturbed by it.
TEST_P(SecondHostTest, RefusesToStartAndSaysWhy) {
    veqtest::TempDir box;
    std::unique_ptr<dwtest::HostProcess> first;
    const std::string untouched = GetParam().prepare(box, first);
    const veqtest::ChildResult second = veqtest::RunProgram({HostProgram()}, {}, 30);
    EXPECT_TRUE(second.exited) << second.output;
    EXPECT_EQ(second.status, 1) << second.output;
    EXPECT_NE(second.output.find(GetParam().says), std::string::npos) << second.output;
    EXPECT_EQ(second.output.find("service started"), std::string::npos) << second.output;
    if (!untouched.empty()) {
        EXPECT_EQ(ReadFile(untouched), "victim") << "the lock went through a link";
    }
    if (first) {
        EXPECT_TRUE(first->Raw().Running());
        EXPECT_EQ(first->Stop(), 0) << first->Output();
        // Once the first has ended, a host starts again.
        const veqtest::ReservedLoopbackPort dead;
        dwtest::HostProcess again(dead.Port());
        again.Start();
        ASSERT_TRUE(WaitFor([&] { return again.Output().find("service started") != std::string::npos; }))
            << again.Output();
        EXPECT_EQ(again.Stop(), 0) << again.Output();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lifecycle, SecondHostTest,
    ::testing::Values(
        RefusalCase{"AnotherHostRuns",
                    [](veqtest::TempDir&, std::unique_ptr<dwtest::HostProcess>& first) {
                        first = std::make_unique<dwtest::HostProcess>(veqtest::FreeLoopbackPort());
                        first->Start();
                        WaitFor([&] { return LogHas("Dropwell started"); });
                        return std::string();
                    },
                    "another dropwell-host"},
        RefusalCase{"LinkInTheLockFilesPlace",
                    [](veqtest::TempDir& box, std::unique_ptr<dwtest::HostProcess>&) {
                        const std::string victim = box / "victim.txt";
                        veqtest::WriteFile(victim, "victim");
                        MakeLockFolder();
                        ::symlink(victim.c_str(), LockFile().c_str());
                        return victim;
                    },
                    "is not a lock file of this user's (a link, another kind of file, another user's file or one "
                    "with several names); the service does not start. Remove it"},
        // Another user could plant or remove the lock there.
        RefusalCase{"LockFolderOthersCanWrite",
                    [](veqtest::TempDir&, std::unique_ptr<dwtest::HostProcess>&) {
                        MakeLockFolder();
                        ::chmod(LockFolder().c_str(), 0777);
                        return std::string();
                    },
                    "mode 777), is not this user's alone: another user could remove the lock; the service does "
                    "not start. Give it to this user and close it to the writes of others"},
        // What should be the lock's folder is a link to nothing.
        RefusalCase{"LockFolderIsADanglingLink",
                    [](veqtest::TempDir& box, std::unique_ptr<dwtest::HostProcess>&) {
                        const std::string folder = LockFolder();
                        veqtest::RunProgram({"/bin/mkdir", "-p", folder.substr(0, folder.rfind('/'))});
                        ::symlink((box / "gone").c_str(), folder.c_str());
                        return std::string();
                    },
                    "cannot be used (No such file or directory); the service does not start. Make it a folder of "
                    "this user's that only this user can write"},
        // What should be the lock's folder is a file.
        RefusalCase{"LockFolderIsAFile",
                    [](veqtest::TempDir&, std::unique_ptr<dwtest::HostProcess>&) {
                        const std::string folder = LockFolder();
                        veqtest::RunProgram({"/bin/mkdir", "-p", folder.substr(0, folder.rfind('/'))});
                        veqtest::WriteFile(folder, "");
                        return std::string();
                    },
                    "is not a folder; the service does not start. Make it a folder of this user's"}),
    [](const auto& info) { return std::string(info.param.name); });

// What differs between a desktop session and ssh, cron or a service unit.
struct Environment {
    const char* name;
    std::vector<std::string> unset;
    std::vector<std::pair<std::string, std::string>> set;
};

void PrintTo(const Environment& e, std::ostream* out) { *out << e.name; }

// argv running the host with the environment changed so; a value's "@" is
// the folder box (a folder never made there stands for a missing one).
std::vector<std::string> HostIn(const Environment& environment, const veqtest::TempDir& box) {
    std::vector<std::string> argv = {"/usr/bin/env"};
    for (const std::string& name : environment.unset) argv.insert(argv.end(), {"-u", name});
    for (const auto& [name, value] : environment.set) {
        argv.push_back(name + "=" + (value.front() == '@' ? box.Path() + value.substr(1) : value));
    }
    argv.push_back(HostProgram());
    return argv;
}

class HostsOfOneUserTest : public ::testing::TestWithParam<Environment> {};

// A host runs with the test's environment; a second one of the same user and
// root in another environment sees it, names it (the live process, whatever
// an earlier holder left in the lock file) and ends with status 1.
TEST_P(HostsOfOneUserTest, RunOneAtATimeWhateverTheirEnvironments) {
    veqtest::TempDir box;
    const veqtest::ReservedLoopbackPort dead;
    dwtest::HostProcess first(dead.Port());
    first.Start();
    ASSERT_TRUE(WaitFor([&] { return LogHas("Dropwell started"); })) << first.Output();
    // What an earlier holder might have left: a pid beyond any that can run.
    veqtest::WriteFile(LockFile(), "999999999");
    const veqtest::ChildResult second = veqtest::RunProgram(HostIn(GetParam(), box), {}, 30);
    EXPECT_TRUE(second.exited) << second.output;
    EXPECT_EQ(second.status, 1) << second.output;
    EXPECT_NE(second.output.find("another dropwell-host (pid " + std::to_string(first.Raw().Pid()) +
                                 ") already runs for this user on this root; this one does not start. Stop that "
                                 "one first (kill -TERM " + std::to_string(first.Raw().Pid()) + ")"),
              std::string::npos)
        << second.output;
    EXPECT_EQ(second.output.find("service started"), std::string::npos) << second.output;
    EXPECT_TRUE(first.Raw().Running());
    EXPECT_EQ(first.Stop(), 0) << first.Output();
    // The other environment's host starts once the first has ended.
    dwtest::Process again;
    const std::string output = box / "again.out";
    again.Start(HostIn(GetParam(), box), {}, output);
    EXPECT_TRUE(WaitFor([&] {
        return FileExists(output) && ReadFile(output).find("service started") != std::string::npos;
    })) << ReadFile(output);
    again.Signal(SIGTERM);
    int status = -1;
    EXPECT_TRUE(again.Wait(std::chrono::seconds(20), status));
    EXPECT_EQ(status, 0) << ReadFile(output);
}

INSTANTIATE_TEST_SUITE_P(
    Lifecycle, HostsOfOneUserTest,
    ::testing::Values(Environment{"WithoutRuntimeFolderVariable", {"XDG_RUNTIME_DIR"}, {}},
                      Environment{"RuntimeFolderMissing", {}, {{"XDG_RUNTIME_DIR", "@/missing/runtime"}}},
                      Environment{"AnotherHome", {"XDG_RUNTIME_DIR"}, {{"HOME", "@/missing/home"}}},
                      Environment{"NeitherVariable", {"XDG_RUNTIME_DIR", "HOME"}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct CommandLineCase {
    const char* name;
    std::vector<std::string> arguments;
    int status;
};

void PrintTo(const CommandLineCase& c, std::ostream* out) { *out << c.name; }

class HostCommandLineTest : public ::testing::TestWithParam<CommandLineCase> {};

// An argument never starts the service: usage, and the status of the case.
TEST_P(HostCommandLineTest, PrintsUsageWithoutStartingTheService) {
    std::vector<std::string> argv = {HostProgram()};
    argv.insert(argv.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    const veqtest::ChildResult r = veqtest::RunProgram(argv, {}, 30);
    ASSERT_TRUE(r.exited) << r.output;
    EXPECT_EQ(r.status, GetParam().status) << r.output;
    EXPECT_NE(r.output.find("Usage: dropwell-host"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("service started"), std::string::npos) << r.output;
    EXPECT_FALSE(LogHas("Folder mapping started"));
    EXPECT_FALSE(FileExists(LockFile()));
}

INSTANTIATE_TEST_SUITE_P(Lifecycle, HostCommandLineTest,
                         ::testing::Values(CommandLineCase{"Help", {"--help"}, 0},
                                           CommandLineCase{"UnknownArgument", {"--start-now"}, 2},
                                           CommandLineCase{"HelpWithMore", {"--help", "extra"}, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- What the library exports ---------------------------------------------------------

TEST(ServiceLibrary, ExportsTheWatchersEventTypeUnderItsPlainName) {
    const auto child = veqtest::RunInChild([] {
        void* library = ::dlopen((veqtest::BuildDir() + "/lib/libDropwell.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library) return 10;
        const auto* eventType = static_cast<const int*>(::dlsym(library, "cnEVENT_WM_FSWATCH"));
        if (!eventType) return 11;
        return *eventType == 0 ? 0 : 12;
    });
    EXPECT_TRUE(child.exited) << child.output;
    EXPECT_EQ(child.status, 0) << "10: not loaded, 11: not exported, 12: not 0\n" << child.output;
}

}  // namespace
