// Faults while jobs are downloaded into a mapped folder, with real processes:
// transfers that fail or drop, a full disk, a hung controller and a host killed
// mid-download. Never a truncated or partial file under a job's name, no staging
// file left once the job is in, and the job arrives whole once the fault is gone.
#include "../support/ServiceTest.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using dwtest::ControllerBytes;
using veqtest::FileExists;
using veqtest::ReadFile;
using veqtest::WaitFor;

// Each test starts a simulated controller holding job 301, three padded pages, and the small job
// 302, maps mailbox "Scans" to a folder, injects a fault through sim->Ctl, and then checks the
// folder, the staging folder and the service log. StartWith must run first, because it sets folder
// and bigBytes, which Map, Details and ExpectWholeAndClean read. NameWatch polls the job's final
// name on its own thread for the rest of the test. ExpectWholeAndClean is the shared end check:
// the exact bytes arrive, staging empties, and no dot-named entry remains.
constexpr int kBigJob = 301;
using dwtest::kArrival;

// Watches a file name in the background: any content seen under it must be
// the whole expected content.
class NameWatch {
public:
    // The thread starts at once and polls every 5 ms. An empty read is not flagged, so a file seen
    // between its creation and its first write passes; only non-empty content that differs from
    // the expected bytes sets m_bad. The watch must exist before StartHost to see the first
    // placement.
    NameWatch(std::string path, std::string expected) : m_path(std::move(path)), m_expected(std::move(expected)) {
        m_thread = std::thread([this] {
            while (!m_stop) {
                if (FileExists(m_path)) {
                    const std::string seen = ReadFile(m_path);
                    if (!seen.empty() && seen != m_expected) m_bad = true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    // Sets the stop flag, then joins, so the thread ends within one sleep and one read.
    ~NameWatch() {
        m_stop = true;
        m_thread.join();
    }
    bool SawPartial() const { return m_bad; }

private:
    std::string m_path, m_expected;
    // These are atomic because the watch thread writes them while the test thread reads them.
    std::atomic<bool> m_stop{false}, m_bad{false};
    std::thread m_thread;
};

class DownloadFault : public dwtest::ServiceTest {
protected:
    void StartWith(const std::string& mappedFolder) {
        Json::Value jobs(Json::arrayValue);
        Json::Value big = dwtest::Job(kBigJob, "Big", {"PDF"}, 3);
        // With three pages this gives more than 3 << 20 = 3,145,728 bytes, which the assertion
        // below requires.
        big["paddingBytesPerPage"] = 1 << 20;  // a little over 3 MiB: several pieces
        jobs.append(big);
        jobs.append(dwtest::Job(302, "Small", {"TIFF"}));
        StartController(dwtest::Fixture({{"Scans", {"pw", jobs}}}));
        folder = mappedFolder;
        // These are the controller's own bytes for the job, the reference for every content
        // comparison.
        bigBytes = ControllerBytes(sim->Port(), "Scans", "pw", kBigJob, "PDF");
        ASSERT_GT(bigBytes.size(), 3u << 20);
    }

    void Map() { ServiceTest::Map("Scans", folder, "pw"); }

    // A non-empty staging folder is the tests' sign that a download is under way.
    bool StagingHasFile() { return !veqtest::FolderEntries(dwtest::StagingFolder()).empty(); }

    // After the fault: the job is whole, and nothing partial is left anywhere.
    void ExpectWholeAndClean() {
        ASSERT_TRUE(Arrived(folder, {"Big.PDF"})) << Details();
        EXPECT_EQ(ReadFile(folder + "/Big.PDF"), bigBytes);
        // Staging can still hold an entry briefly after the file appears, so this waits rather
        // than checks once.
        EXPECT_TRUE(WaitFor([&] { return !StagingHasFile(); })) << Details();
        for (const std::string& name : veqtest::FolderEntries(folder)) EXPECT_NE(name[0], '.') << name;
    }

    std::string Details() {
        std::string text = "folder:";
        for (const auto& n : veqtest::FolderEntries(folder)) text += " " + n;
        text += "\nstaging:";
        for (const auto& n : veqtest::FolderEntries(dwtest::StagingFolder())) text += " " + n;
        return text + "\nlog:\n" + dwtest::ServiceLog();
    }

    // Tests that already stopped or killed the host skip this; otherwise the stop must exit with
    // 0.
    void TearDown() override {
        if (host && host->Raw().Running()) {
            EXPECT_EQ(host->Stop(), 0);
        }
    }

    std::string folder, bigBytes;
};

struct TransferFault {
    const char* name;
    std::vector<std::string> command;
};

class TransferFaultTest : public DownloadFault, public ::testing::WithParamInterface<TransferFault> {};

TEST_P(TransferFaultTest, InterruptedTransferNeverShowsAPartialFile) {
    StartWith(box.Path() + "/Mapped");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    sim->Ctl(GetParam().command);
    NameWatch watch(folder + "/Big.PDF", bigBytes);
    StartHost();
    Map();
    ExpectWholeAndClean();
    EXPECT_FALSE(watch.SawPartial());
    EXPECT_TRUE(FileExists(folder + "/Small.TIFF"));
    EXPECT_NE(dwtest::ServiceLog().find("SCAN_getDataInMailbox failed"), std::string::npos);
}

// The command vectors go to sim->Ctl unchanged, and each instance is named after its name field.
INSTANTIATE_TEST_SUITE_P(Faults, TransferFaultTest,
                         ::testing::Values(TransferFault{"FailTransfer", {"fail-transfer", "301", "1", "-11", "2"}},
                                           TransferFault{"DropTransfer", {"drop-transfer", "301", "2"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloadFault, FullDiskLeavesNoTruncatedFileAndTheJobComesOnceThereIsRoom) {
    // 5 MiB = 5,242,880 bytes. A 3 MiB filler leaves about 2 MiB, room for Small.TIFF but not for
    // the job of more than 3 MiB, until the filler is unlinked below.
    veqtest::SmallDisk disk(5 * 1024 * 1024);
    if (!disk.Mounted()) GTEST_SKIP() << "no right to mount a tmpfs";
    StartWith(disk.Path());
    veqtest::WriteFile(folder + "/filler.bin", std::string(3 << 20, 'f'));
    NameWatch watch(folder + "/Big.PDF", bigBytes);
    StartHost();
    Map();
    ASSERT_TRUE(Arrived(folder, {"Small.TIFF"})) << Details();
    ASSERT_TRUE(WaitFor([&] { return dwtest::ServiceLog().find("Unable to place Big.PDF") != std::string::npos; },
                        kArrival))
        << Details();
    EXPECT_FALSE(FileExists(folder + "/Big.PDF"));
    ASSERT_EQ(::unlink((folder + "/filler.bin").c_str()), 0);
    ExpectWholeAndClean();
    EXPECT_FALSE(watch.SawPartial());
}

TEST_F(DownloadFault, HungControllerMidTransferLeavesNothingPartial) {
    StartWith(box.Path() + "/Mapped");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    sim->Ctl({"slow-transfer", "301", "1000000"});
    NameWatch watch(folder + "/Big.PDF", bigBytes);
    StartHost();
    Map();
    // Hanging only after a staging file exists puts the fault in the middle of the big download.
    ASSERT_TRUE(WaitFor([&] { return StagingHasFile(); }, kArrival)) << Details();
    sim->Ctl({"hang"});
    std::this_thread::sleep_for(std::chrono::seconds(4));  // beyond the SDK's time-out of the host
    EXPECT_FALSE(FileExists(folder + "/Big.PDF"));
    // After the hang is lifted, the same job must still arrive whole, with no leftover from the
    // stalled attempt.
    sim->Ctl({"clear-faults"});
    sim->Ctl({"resume"});
    ExpectWholeAndClean();
    EXPECT_FALSE(watch.SawPartial());
}

TEST_F(DownloadFault, StopWhileTheControllerHangsEndsInTime) {
    StartWith(box.Path() + "/Mapped");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    sim->Ctl({"slow-transfer", "301", "1000000"});
    StartHost();
    Map();
    ASSERT_TRUE(WaitFor([&] { return StagingHasFile(); }, kArrival)) << Details();
    sim->Ctl({"hang"});
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(host->Stop(std::chrono::seconds(20)), 0) << Details();
    // This measures the elapsed time separately, so a Stop that returns 0 only at its limit still
    // fails.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(20));
    EXPECT_NE(dwtest::ServiceLog().find(" Dropwell stopped"), std::string::npos);
    EXPECT_FALSE(FileExists(folder + "/Big.PDF"));
    // After a clean stop staging is empty, whereas after a kill (below) a staging file is expected
    // to remain.
    EXPECT_FALSE(StagingHasFile());
    sim->Ctl({"resume"});
}

TEST_F(DownloadFault, HostKilledMidDownloadLeavesNothingBehindAfterTheNextStart) {
    StartWith(box.Path() + "/Mapped");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    sim->Ctl({"slow-transfer", "301", "1000000"});
    StartHost();
    Map();
    ASSERT_TRUE(WaitFor([&] { return StagingHasFile(); }, kArrival)) << Details();
    // SIGKILL gives the host no chance to clean up, so the staging file survives until the next
    // start.
    host->Raw().Signal(SIGKILL);
    int status = 0;
    ASSERT_TRUE(host->Raw().Wait(std::chrono::seconds(10), status));
    EXPECT_FALSE(FileExists(folder + "/Big.PDF"));
    EXPECT_TRUE(StagingHasFile());

    sim->Ctl({"clear-faults"});
    // This watch is created after the kill, so it checks only the second run.
    NameWatch watch(folder + "/Big.PDF", bigBytes);
    // There is no Map call: the first run's mapping is expected to carry over into the new host.
    StartHost();
    ExpectWholeAndClean();
    EXPECT_FALSE(watch.SawPartial());
}

}  // namespace
