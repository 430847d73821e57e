// A service that keeps going whatever one mailbox, one job or the signal file
// does, with real processes: what failed waits longer after each try (counted
// in the controller's calls over a window), what a controller says is bounded,
// and a healthy mailbox of the same controller still gets its new jobs at once.
#include "../support/FolderEvents.h"
#include "../support/ServiceHarness.h"
#include "../support/ServiceTest.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

namespace {

using veqtest::FileExists;
using veqtest::WaitFor;
using Clock = std::chrono::steady_clock;

using dwtest::kArrival;
// A healthy mailbox's new job arrives within this, whatever else fails.
constexpr auto kPrompt = std::chrono::seconds(5);
const char* const kSignalFile = "VEQFMWATCH_100804659.txt";

size_t Occurrences(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
    return count;
}

// Touches the signal file (made when missing, else given the time of now)
// about every millisecond, as `touch` in a loop would.
class SignalLoop {
public:
    SignalLoop() {
        const std::string signal = dwtest::ServiceFolder() + "/" + kSignalFile;
        m_thread = std::thread([this, signal] {
            while (!m_stop) {
                const int fd = ::open(signal.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                if (fd >= 0) {
                    ::futimens(fd, nullptr);
                    ::close(fd);
                    ++m_touches;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~SignalLoop() {
        m_stop = true;
        m_thread.join();
    }
    long Touches() const { return m_touches; }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_touches{0};
    std::thread m_thread;
};

class KeepsGoing : public dwtest::ServiceTest {
protected:

    size_t Calls(const std::string& function) { return dwtest::Calls(*sim, function); }
    size_t CallsWith(const std::string& function, const std::string& name, const std::string& value) {
        return dwtest::CallsWith(*sim, function, name, value);
    }
    size_t TransfersOf(int jobId) { return CallsWith("SCAN_getDataInMailbox", "jobId", std::to_string(jobId)); }
    size_t ListingsOf(const std::string& mailbox) { return CallsWith("SCAN_getJobListInMailbox", "mailbox", mailbox); }

    // Adds a job to the mailbox; true when its file is in folder within kPrompt.
    bool NewJobArrivesPromptly(const std::string& mailbox, const std::string& folder, const std::string& name) {
        sim->Ctl({"add-job", mailbox, "name=" + name, "formats=PDF"});
        return WaitFor([&] { return FileExists(folder + "/" + name + ".PDF"); }, kPrompt);
    }

    // The host's processor time so far (user and system), from /proc.
    double HostCpuSeconds() {
        std::ifstream in("/proc/" + std::to_string(host->Raw().Pid()) + "/stat");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t end = text.rfind(')');
        if (end == std::string::npos) return -1;
        std::istringstream fields(text.substr(end + 2));
        std::string field;
        unsigned long long user = 0, system = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14) user = std::stoull(field);
            if (i == 15) system = std::stoull(field);
        }
        return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }
    long HostMemoryKiB() {
        std::ifstream in("/proc/" + std::to_string(host->Raw().Pid()) + "/status");
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
        }
        return -1;
    }
    size_t LogBytes() {
        size_t bytes = 0;
        const std::string logs = dwtest::ServiceFolder() + "/Logs";
        for (const std::string& name : veqtest::FolderEntries(logs)) {
            bytes += veqtest::ReadFile(logs + "/" + name).size();
        }
        return bytes;
    }

    void TearDown() override {
        if (host && host->Raw().Running()) {
            EXPECT_EQ(host->Stop(), 0);
        }
    }
};

Json::Value Jobs(std::initializer_list<Json::Value> jobs) {
    Json::Value list(Json::arrayValue);
    for (const auto& job : jobs) list.append(job);
    return list;
}

// ---- A mailbox that cannot be listed ------------------------------------------------------

struct UnlistableCase {
    const char* name;
    const char* mailbox;
    const char* mappedPassword;
    // Mends the fault on the controller (or returns the password to map with).
    std::function<std::string(dwtest::SimulatorProcess&)> mend;
};

class UnlistableMailbox : public KeepsGoing, public ::testing::WithParamInterface<UnlistableCase> {};

TEST_P(UnlistableMailbox, WaitsLongerEachTimeWhileTheControllersOtherMailboxesSync) {
    const UnlistableCase& c = GetParam();
    StartController(dwtest::Fixture({{"Scans", {"", Jobs({dwtest::Job(1, "First", {"PDF"})})}},
                                     {"Locked", {"pw", Jobs({dwtest::Job(2, "Secret", {"PDF"})})}}}));
    StartHost();
    const std::string good = Folder("good"), bad = Folder("bad");
    // A mapping whose folder is missing makes rounds come every 100 ms or so:
    // the waiting mailbox is not listed in them.
    dwtest::WriteMappings({{"127.0.0.1", "Scans", "", good},
                           {"127.0.0.1", c.mailbox, c.mappedPassword, bad},
                           {"127.0.0.1", "Elsewhere", "", box / "missing"}});
    ASSERT_TRUE(Arrived(good, {"First.PDF"}));
    ASSERT_TRUE(WaitFor([&] { return dwtest::HasWarningIcon(bad); }, kArrival)) << Details(bad);

    // A window of 16 s from about its first failure: tried at 2, 6 and 14 s
    // at most, on the connection there is; never connected again.
    sim->Ctl({"clear-calls"});
    const auto window = Clock::now() + std::chrono::seconds(16);
    EXPECT_TRUE(NewJobArrivesPromptly("Scans", good, "WhileItWaits")) << Details(good);
    std::this_thread::sleep_until(window);
    const size_t listings = ListingsOf(c.mailbox);
    EXPECT_GE(listings, 1u) << Details(bad);
    EXPECT_LE(listings, 3u) << Details(bad);
    EXPECT_EQ(Calls("INIT_connectUTF8"), 0u) << Details(bad);
    EXPECT_TRUE(dwtest::HasWarningIcon(bad));
    EXPECT_TRUE(veqtest::FolderEntries(bad).empty()) << Details(bad);
    EXPECT_EQ(Occurrences(dwtest::ServiceLog(), std::string("Unable to list the jobs of mailbox ") + c.mailbox), 1u)
        << Details(bad);

    // Mended and the mapping saved again: tried at once, not after the 16 s
    // that its next wait would take.
    const std::string password = c.mend(*sim);
    dwtest::WriteMappings({{"127.0.0.1", "Scans", "", good},
                           {"127.0.0.1", c.mailbox, password, bad},
                           {"127.0.0.1", "Elsewhere", "", box / "missing"}});
    EXPECT_TRUE(WaitFor([&] { return FileExists(bad + "/Secret.PDF") && dwtest::HasOkIcon(bad); }, kPrompt))
        << Details(bad);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, UnlistableMailbox,
    ::testing::Values(UnlistableCase{"GoneFromTheController", "Gone", "",
                                     [](dwtest::SimulatorProcess& sim) {
                                         sim.Ctl({"add-mailbox", "Gone"});
                                         sim.Ctl({"add-job", "Gone", "name=Secret", "formats=PDF"});
                                         return std::string();
                                     }},
                      UnlistableCase{"WrongPassword", "Locked", "wrong",
                                     [](dwtest::SimulatorProcess&) { return std::string("pw"); }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- A job that cannot be fetched ---------------------------------------------------------

TEST_F(KeepsGoing, AJobWhoseTransferFailsWaitsLongerEachTimeAndLaterJobsStillArrive) {
    StartController(dwtest::Fixture(
        {{"Scans", {"", Jobs({dwtest::Job(301, "Broken", {"PDF"}), dwtest::Job(302, "Fine", {"TIFF"})})}}}));
    sim->Ctl({"fail-transfer", "301", "0", "-11", "1000000"});
    StartHost();
    const std::string folder = Folder("mapped");
    dwtest::WriteMappings({{"127.0.0.1", "Scans", "", folder}});
    ASSERT_TRUE(Arrived(folder, {"Fine.TIFF"}));
    ASSERT_TRUE(WaitFor([&] { return TransfersOf(301) > 0; }, kArrival, std::chrono::milliseconds(200)));

    // From about its first failure: tried again at 2, 6 and 14 s at most,
    // however often the controller announces it again meanwhile.
    sim->Ctl({"clear-calls"});
    const auto window = Clock::now() + std::chrono::seconds(16);
    EXPECT_TRUE(NewJobArrivesPromptly("Scans", folder, "Later")) << Details(folder);
    constexpr int kAnnouncements = 5;
    for (int i = 0; i < kAnnouncements; ++i) {
        sim->Ctl({"scan-event", "0", "301"});
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    std::this_thread::sleep_until(window);
    const size_t transfers = TransfersOf(301);
    EXPECT_GE(transfers, 1u) << Details(folder);
    EXPECT_LE(transfers, 3u) << Details(folder);
    // Each try lists the mailbox once; each event (the later job's, the announcements) once too.
    EXPECT_LE(ListingsOf("Scans"), 3u + 1 + kAnnouncements) << Details(folder);
    EXPECT_FALSE(FileExists(folder + "/Broken.PDF"));
    EXPECT_TRUE(veqtest::FolderEntries(dwtest::StagingFolder()).empty());
}

// A staging disk that is full is the disk's problem, told as such; the job waits as after any failed try.
TEST_F(KeepsGoing, AFullStagingDiskIsLoggedAsADiskProblem) {
    veqtest::SmallDisk disk(2 << 20);
    if (!disk.Mounted()) GTEST_SKIP() << "mounting a tmpfs was refused (needs root)";
    Json::Value big = dwtest::Job(1, "Big", {"PDF"});
    big["paddingBytesPerPage"] = 4 << 20;
    StartController(dwtest::Fixture({{"Scans", {"", Jobs({big})}}}));
    StartHost({{"TMPDIR", disk.Path()}});
    const std::string folder = Folder("mapped");
    dwtest::WriteMappings({{"127.0.0.1", "Scans", "", folder}});
    ASSERT_TRUE(WaitFor([&] { return dwtest::ServiceLog().find("Job 1 of mailbox Scans") != std::string::npos; },
                        kArrival))
        << Details(folder);
    const std::string log = dwtest::ServiceLog();
    EXPECT_NE(log.find("Unable to write job 1 into the staging folder " + disk.Path()), std::string::npos) << log;
    EXPECT_NE(log.find("No space left on device"), std::string::npos) << log;
    EXPECT_EQ(log.find("SCAN_getDataInMailbox failed"), std::string::npos) << log;
    EXPECT_NE(log.find("could not be fetched; tried again in 2 s"), std::string::npos) << log;
    EXPECT_TRUE(veqtest::FolderEntries(folder).empty());
}

// ---- What a controller says ---------------------------------------------------------------

class HostilePageCount : public KeepsGoing, public ::testing::WithParamInterface<bool> {};

// A 2-page JPEG job whose count says 2,000,000,000: its pages end at the first
// one the controller cannot give, the job waits (its page folder never
// shows), memory stays small, and a job added later arrives.
TEST_P(HostilePageCount, EndsAtTheFirstMissingPageAndHoldsUpNoOtherJob) {
    Json::Value pages = dwtest::Job(401, "Pages", {"JPEG"}, 2);
    pages["attributes"]["N_PAGES"] = "2000000000";
    StartController(dwtest::Fixture({{"Scans", {"", Jobs({pages, dwtest::Job(402, "Fine", {"PDF"})})}}}));
    const std::string folder = Folder("mapped");
    const bool folderPresent = GetParam();
    if (folderPresent) Folder("mapped/Pages");
    StartHost();
    dwtest::WriteMappings({{"127.0.0.1", "Scans", "", folder}});
    ASSERT_TRUE(Arrived(folder, {"Fine.PDF"}));

    const auto window = Clock::now() + std::chrono::seconds(10);
    EXPECT_TRUE(NewJobArrivesPromptly("Scans", folder, "Later")) << Details(folder);
    std::this_thread::sleep_until(window);
    // Three pages asked for at each try (the third one refused): the first
    // try, then tries at 2 and 6 s at most.
    EXPECT_LE(TransfersOf(401), 9u) << Details(folder);
    ASSERT_TRUE(host->Raw().Running()) << host->Output();
    const long memory = HostMemoryKiB();
    std::printf("host memory with the hostile page count: %ld KiB\n", memory);
    EXPECT_LT(memory, 200 * 1024);
    // A new page folder is built aside and shows only whole: none shows, and
    // nothing of its build is left. A folder of that name the service did not
    // make stays as it was (the job is built beside it).
    std::vector<std::string> entries{"Fine.PDF", "Later.PDF"};
    if (folderPresent) {
        entries.push_back("Pages");
        EXPECT_TRUE(veqtest::FolderEntries(folder + "/Pages").empty()) << Details(folder);
    }
    EXPECT_EQ(veqtest::FolderEntries(folder), entries) << Details(folder);
}

INSTANTIATE_TEST_SUITE_P(Faults, HostilePageCount, ::testing::Values(false, true),
                         [](const auto& info) {
                             return std::string(info.param ? "WithItsFolder" : "WithoutItsFolder");
                         });

struct FormatCase {
    const char* name;
    std::vector<std::string> formats;  // what the controller serves
    std::vector<std::string> files;    // what reaches the folder besides the later job
};

class FormatNames : public KeepsGoing, public ::testing::WithParamInterface<FormatCase> {};

// The job's list names its first format "desktop" (and the controller serves
// it under that name): that name never becomes an extension. The job takes a
// known format it offers, or, offering none, is refused.
TEST_P(FormatNames, OnlyKnownFormatsBecomeExtensions) {
    const FormatCase& c = GetParam();
    Json::Value odd = dwtest::Job(501, "Odd", c.formats);
    odd["attributes"]["FILE_FORMAT:1"] = "desktop";
    odd["attributes"]["FILE_FORMAT"] = "desktop";
    odd["attributes"]["DEFAULT_FORMAT"] = "desktop";
    StartController(dwtest::Fixture({{"Scans", {"", Jobs({odd})}}}));
    StartHost();
    const std::string folder = Folder("mapped");
    dwtest::WriteMappings({{"127.0.0.1", "Scans", "", folder}});
    ASSERT_TRUE(CaughtUp("Scans", folder));
    EXPECT_EQ(veqtest::FolderEntries(folder), c.files) << Details(folder);
    if (c.files.empty()) {
        EXPECT_EQ(TransfersOf(501), 0u);
        EXPECT_NE(dwtest::ServiceLog().find("offers no format the service knows (desktop)"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, FormatNames,
                         ::testing::Values(FormatCase{"OnlyAnUnknownOne", {"PDF"}, {}},
                                           FormatCase{"AnUnknownDefaultBesideAKnownOne",
                                                      {"PDF", "TIFF"},
                                                      {"Odd.TIFF"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The signal file ----------------------------------------------------------------------

TEST_F(KeepsGoing, ASignalFileTouchedInALoopReadsTheMappingAboutOnceASecond) {
    StartController(dwtest::Fixture({{"Scans", {"", Jobs({dwtest::Job(1, "First", {"PDF"})})}},
                                     {"Second", {"", Jobs({dwtest::Job(2, "Other", {"PDF"})})}}}));
    StartHost();
    const std::string folder = Folder("mapped"), second = Folder("second");
    dwtest::WriteMappings({{"127.0.0.1", "Scans", "", folder}});
    ASSERT_TRUE(Arrived(folder, {"First.PDF"}));

    // Each read of the mapping opens its file.
    dwtest::FolderEvents reads(dwtest::ServiceFolder(), IN_OPEN);
    ASSERT_TRUE(reads.Ok());
    const double cpuBefore = HostCpuSeconds();
    const size_t logBefore = LogBytes();
    const auto start = Clock::now();
    {
        SignalLoop loop;
        std::this_thread::sleep_for(std::chrono::seconds(5));
        const size_t opens = reads.Count("VEQ_Dropwell.xml");
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const double cpu = HostCpuSeconds() - cpuBefore;
        const size_t log = LogBytes() - logBefore;
        std::printf("%ld signals in %.1f s: %zu mapping reads, host processor %.2f s, log +%zu bytes\n",
                    loop.Touches(), seconds, opens, cpu, log);
        EXPECT_GT(loop.Touches(), 1000);
        EXPECT_LE(opens, 8u);
        EXPECT_LT(log, 4096u);
        // A read that finds the mapping as it was changes nothing and logs it once at most.
        const std::string during = dwtest::ServiceLog().substr(logBefore);
        EXPECT_EQ(during.find("Dropwell modified for server"), std::string::npos) << during;
        EXPECT_LE(Occurrences(during, "has not changed"), 1u) << during;
        EXPECT_LT(cpu, 0.25 * seconds);
        // A real change is still taken while the loop goes on.
        dwtest::WriteMappings({{"127.0.0.1", "Scans", "", folder}, {"127.0.0.1", "Second", "", second}});
        EXPECT_TRUE(WaitFor([&] { return FileExists(second + "/Other.PDF"); }, kPrompt)) << Details(second);
    }
}

// ---- Every fault at once ------------------------------------------------------------------

// For 60 s: a mailbox gone from the controller, a job whose transfer always
// fails, a job whose page count is hostile and the signal file touched in a
// loop. A healthy mailbox still gets each new job within 5 s, and the host's
// processor time and log growth stay small.
TEST_F(KeepsGoing, EveryFaultAtOnceForAMinute) {
    Json::Value pages = dwtest::Job(401, "Pages", {"JPEG"}, 2);
    pages["attributes"]["N_PAGES"] = "2000000000";
    StartController(dwtest::Fixture({{"Scans", {"", Jobs({dwtest::Job(1, "First", {"PDF"})})}},
                                     {"Faulty", {"", Jobs({dwtest::Job(301, "Broken", {"PDF"}), pages})}}}));
    sim->Ctl({"fail-transfer", "301", "0", "-11", "1000000"});
    StartHost();
    const std::string good = Folder("good"), faulty = Folder("faulty"), gone = Folder("gone");
    dwtest::WriteMappings({{"127.0.0.1", "Scans", "", good},
                           {"127.0.0.1", "Faulty", "", faulty},
                           {"127.0.0.1", "Gone", "", gone}});
    ASSERT_TRUE(Arrived(good, {"First.PDF"}));
    ASSERT_TRUE(WaitFor([&] { return dwtest::HasWarningIcon(gone) && TransfersOf(301) > 0 && TransfersOf(401) > 0; },
                        kArrival, std::chrono::milliseconds(200)))
        << Details(faulty);

    const double cpuBefore = HostCpuSeconds();
    const size_t logBefore = LogBytes();
    const auto start = Clock::now();
    {
        SignalLoop loop;
        for (int round = 1; Clock::now() - start < std::chrono::seconds(60); ++round) {
            const auto next = Clock::now() + std::chrono::seconds(10);
            EXPECT_TRUE(NewJobArrivesPromptly("Scans", good, "Round" + std::to_string(round))) << Details(good);
            std::this_thread::sleep_until(std::min(next, start + std::chrono::seconds(60)));
        }
        std::printf("%ld signals\n", loop.Touches());
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = HostCpuSeconds() - cpuBefore;
    const size_t log = LogBytes() - logBefore;
    std::printf("every fault at once for %.1f s: host processor %.2f s (%.1f %%), log +%zu bytes\n", seconds, cpu,
                100 * cpu / seconds, log);
    EXPECT_LT(cpu, 0.10 * seconds);
    EXPECT_LT(log, 300u * 1024);
    EXPECT_TRUE(host->Raw().Running());
    EXPECT_FALSE(FileExists(faulty + "/Broken.PDF"));
}

}  // namespace
