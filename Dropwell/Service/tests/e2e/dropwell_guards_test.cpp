// Guards of deletions that only a real host and controller show, each case
// made so that it fails when its guard alone is taken out: a reused job id of
// the same size and pages but other bytes, a "job deleted" report that cannot
// be looked up, a job deleted while its folder is away, deletions held when
// the folder's changes are lost (the host frozen meanwhile, past their quiet
// too), and a download that saw a deletion in its folder. Judged by the files
// and the controller's job list and calls.
#include "../support/ServiceTest.h"
#include "../../DeletionRule.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using veqtest::FileExists;
using veqtest::ReadFile;
using veqtest::WaitFor;

using dwtest::kArrival;
constexpr int kFinishTime = 1700000000;

class DeletionGuards : public dwtest::ServiceTest {
protected:
    // The one mailbox "Scans" (no password) mapped to folder.
    void Map(const std::string& folder) { ServiceTest::Map("Scans", folder); }
    static Json::Value Scans(const std::vector<Json::Value>& jobs) {
        Json::Value list(Json::arrayValue);
        for (const Json::Value& job : jobs) list.append(job);
        return dwtest::Fixture({{"Scans", {"", list}}});
    }
    size_t Calls(const std::string& function) { return dwtest::Calls(*sim, function); }
    // How many transfers of the job began (calls of its first piece).
    size_t TransfersOf(int jobId) {
        size_t count = 0;
        const Json::Value answer = sim->Ctl({"calls", "SCAN_getDataInMailbox"});
        for (const Json::Value& call : answer["calls"]) {
            bool job = false, first = false;
            for (const Json::Value& argument : call["arguments"]) {
                job = job || (argument[0].asString() == "jobId" && argument[1].asString() == std::to_string(jobId));
                first = first || (argument[0].asString() == "offset" && argument[1].asString() == "0");
            }
            if (job && first) ++count;
        }
        return count;
    }
    static bool Logged(const std::string& text) { return dwtest::ServiceLog().find(text) != std::string::npos; }
    static ino_t Inode(const std::string& path) {
        struct stat st;
        return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    }
    void ChangesLostWhileFrozen(std::chrono::milliseconds stall);
};

TEST_F(DeletionGuards, AReusedIdOfTheSameSizeAndPagesButOtherBytesAtAnotherTimeIsAnotherScan) {
    // Guard: a file placed for the job at another time only is its file when
    // its bytes are the fetched ones. Seeds 3 and 22 give one-page PDFs of one
    // size and other bytes.
    auto fixture = [](int seed, int finishTime) {
        Json::Value job = dwtest::Job(3, "Other", {"PDF"});
        job["seed"] = seed;
        job["width"] = 300;
        job["height"] = 400;
        job["finishTime"] = finishTime;
        return Scans({job});
    };
    Start(fixture(3, kFinishTime));
    const std::string folder = Folder("mapped");
    Map(folder);
    ASSERT_TRUE(Arrived(folder, {"Other.PDF"}));
    const std::string oldScan = ReadFile(folder + "/Other.PDF");
    const Json::Value oldJob = sim->Ctl({"jobs"})["jobs"][0];

    ASSERT_EQ(host->Stop(), 0);
    sim->Restart(fixture(22, kFinishTime + 3600));
    const Json::Value newJob = sim->Ctl({"jobs"})["jobs"][0];
    ASSERT_EQ(newJob["size"], oldJob["size"]) << "the case needs two scans of one size";
    ASSERT_EQ(newJob["pages"], oldJob["pages"]);
    const std::string newScan = dwtest::ControllerBytes(sim->Port(), "Scans", "", 3, "PDF");
    ASSERT_NE(newScan, oldScan);
    StartHost();
    ASSERT_TRUE(Arrived(folder, {"Other (3).PDF"}));
    ASSERT_TRUE(CaughtUp("Scans", folder));

    // The new scan arrives beside the old file, which is the user's now.
    EXPECT_EQ(veqtest::FolderEntries(folder), (std::vector<std::string>{"Other (3).PDF", "Other.PDF"}))
        << Details(folder);
    EXPECT_EQ(ReadFile(folder + "/Other (3).PDF"), newScan);
    EXPECT_EQ(ReadFile(folder + "/Other.PDF"), oldScan);
    // Deleting the old file deletes no job.
    ASSERT_EQ(::unlink((folder + "/Other.PDF").c_str()), 0);
    ASSERT_TRUE(CaughtUp("Scans", folder));
    EXPECT_TRUE(HasJob(3)) << Details(folder);
    ASSERT_EQ(::unlink((folder + "/Other (3).PDF").c_str()), 0);
    EXPECT_TRUE(WaitFor([&] { return !HasJob(3); }, kArrival)) << Details(folder);
}

TEST_F(DeletionGuards, AJobReportedDeletedThatCannotBeLookedUpKeepsItsFile) {
    // Guard: only a look-up that answers "not in the mailbox" removes the
    // file. Job 1 is reported deleted while still listed, and its look-up
    // fails.
    const struct {
        const char* how;
        int result;
    } cases[] = {
        {"a failed call", -11},
        {"access denied", -2},
        {"item not found", -15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        Start(Scans({dwtest::Job(1, "Scan", {"PDF"})}));
        const std::string folder = Folder(std::string("mapped ") + c.how);
        Map(folder);
        ASSERT_TRUE(Arrived(folder, {"Scan.PDF"}));
        const ino_t placed = Inode(folder + "/Scan.PDF");
        const size_t lookUps = Calls("SCAN_isJobInMailbox");
        sim->Ctl({"inject", "SCAN_isJobInMailbox", std::to_string(c.result), "1"});
        sim->Ctl({"scan-event", "1", "1"});
        ASSERT_TRUE(WaitFor([&] { return Calls("SCAN_isJobInMailbox") > lookUps; }, kArrival)) << Details(folder);
        ASSERT_TRUE(CaughtUp("Scans", folder));
        // The very file placed: one removed and fetched again would be another.
        EXPECT_EQ(Inode(folder + "/Scan.PDF"), placed) << Details(folder);
        EXPECT_TRUE(HasJob(1));
        // It is still the job's file: the job's real deletion takes it.
        sim->Ctl({"delete-job", "1"});
        EXPECT_TRUE(WaitFor([&] { return !FileExists(folder + "/Scan.PDF"); }, kArrival)) << Details(folder);
        StopAll();
    }
}

TEST_F(DeletionGuards, AJobDeletedWhileItsFolderIsAwayLosesItsFileOnceTheFolderIsBack) {
    // Guard: a file missing together with its folder is not "nothing left to
    // remove". The mapped folder is moved away, jobs 1 and 2 are deleted on
    // the controller, and the folder comes back with their files. Job 3 is
    // reported deleted too, but still listed: its look-up shows that the
    // events before it were handled.
    const struct {
        const char* how;
        Json::Value job;
        std::string path;  // of job 1's file or page folder
    } cases[] = {
        {"a file", dwtest::Job(1, "Scan", {"PDF"}), "Scan.PDF"},
        {"a page folder", dwtest::Job(1, "Photos", {"JPEG"}, 2, "JPEG"), "Photos"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        Start(Scans({c.job, dwtest::Job(2, "Other", {"PDF"}), dwtest::Job(3, "Kept", {"PDF"})}));
        const std::string folder = Folder(std::string("mapped ") + c.how), away = box / "away";
        Map(folder);
        ASSERT_TRUE(Arrived(folder, {c.path, "Other.PDF", "Kept.PDF"}));
        ASSERT_EQ(::rename(folder.c_str(), away.c_str()), 0);
        sim->Ctl({"delete-job", "1"});
        sim->Ctl({"delete-job", "2"});
        sim->Ctl({"scan-event", "1", "3"});
        ASSERT_TRUE(WaitFor([&] { return dwtest::CallsWith(*sim, "SCAN_isJobInMailbox", "jobId", "3") > 0; },
                            kArrival))
            << Details(folder);
        ASSERT_EQ(::rename(away.c_str(), folder.c_str()), 0);
        EXPECT_TRUE(WaitFor([&] {
            return !FileExists(folder + "/" + c.path) && !FileExists(folder + "/Other.PDF");
        }, kArrival)) << Details(folder);
        EXPECT_TRUE(FileExists(folder + "/Kept.PDF"));
        EXPECT_EQ(sim->JobIds("Scans"), std::vector<int>{3});
        StopAll();
    }
}

// Guard: the service drops what it holds in a folder whose changes were lost
// (the watcher's own drop covers only what it would infer). The deletions are
// seen, and held, before the host is frozen while more changes happen than the
// system queues; files of the user's deleted with them make the burst's quiet
// the longest, so that it is not over before. stall: how long the host stays
// frozen at least; past the quiet, the burst is overdue when the host resumes,
// before its watcher has read through the queue to the loss.
void DeletionGuards::ChangesLostWhileFrozen(std::chrono::milliseconds stall) {
    int queued = 0;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queued;
    if (queued <= 0 || queued > 100000) GTEST_SKIP() << "inotify queue of " << queued << " changes";
    std::vector<Json::Value> jobs;
    std::vector<std::string> deleted;
    for (int id = 1; id <= 5; ++id) {
        jobs.push_back(dwtest::Job(id, "Scan " + std::to_string(id), {"PDF"}));
        deleted.push_back("Scan " + std::to_string(id) + ".PDF");
    }
    Start(Scans(jobs));
    const std::string folder = Folder("mapped");
    const size_t usersFiles = DeletionRule::kDeletionsPerQuietStep * DeletionRule::kMostQuietSteps;
    for (size_t i = 0; i < usersFiles; ++i) {
        veqtest::WriteFile(folder + "/mine " + std::to_string(i), "");
        deleted.push_back("mine " + std::to_string(i));
    }
    veqtest::WriteFile(folder + "/notes.txt", "mine");
    Map(folder);
    ASSERT_TRUE(Arrived(folder, {"Scan 5.PDF"}));
    for (const std::string& name : deleted) ASSERT_EQ(::unlink((folder + "/" + name).c_str()), 0);
    // Every deletion seen first: none read after the host resumes puts the
    // burst's quiet off.
    ASSERT_TRUE(WaitFor([&] {
        const std::string log = dwtest::ServiceLog();
        for (const std::string& name : deleted) {
            if (log.find("File " + name + " went from " + folder) == std::string::npos) return false;
        }
        return true;
    }, kArrival)) << Details(folder);
    host->Raw().Signal(SIGSTOP);
    const auto frozen = std::chrono::steady_clock::now();
    for (int i = 0; i <= queued; ++i) {
        const int fd = ::open((folder + "/Churn " + std::to_string(i)).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    std::this_thread::sleep_until(frozen + stall);  // the stall itself, part of the fault
    host->Raw().Signal(SIGCONT);
    ASSERT_TRUE(WaitFor([&] {
        for (int id = 1; id <= 5; ++id) {
            if (!FileExists(folder + "/Scan " + std::to_string(id) + ".PDF")) return false;
        }
        return true;
    }, kArrival)) << "the files did not come back; jobs left: " << sim->JobIds("Scans").size();
    ASSERT_TRUE(CaughtUp("Scans", folder));
    EXPECT_EQ(sim->JobIds("Scans").size(), 5u);
    EXPECT_EQ(JobsDeleted(), 0u);
}

TEST_F(DeletionGuards, DeletionsHeldWhenTheFolderLosesChangesDeleteNoJobAndComeBack) {
    ChangesLostWhileFrozen(std::chrono::milliseconds(0));
}

TEST_F(DeletionGuards, DeletionsOverdueWhenAStalledHostResumesAfterLosingChangesDeleteNoJobAndComeBack) {
    // Guard: a burst whose quiet ended during the stall waits until the
    // watcher has read what was queued before, the loss included.
    ChangesLostWhileFrozen(DeletionRule::kLongestQuiet + std::chrono::seconds(2));
}

TEST_F(DeletionGuards, ADownloadThatSawADeletionInItsFolderIsFetchedAgainBeforeItIsPlaced) {
    // Guard: a download that began before a deletion in its folder is not
    // placed, though that deletion was decided before the download ended
    // (nothing is held there any more); it is fetched again.
    Start(Scans({dwtest::Job(1, "First", {"PDF"})}));
    const std::string folder = Folder("mapped");
    Map(folder);
    ASSERT_TRUE(Arrived(folder, {"First.PDF"}));
    sim->Ctl({"slow-transfer", "2", "400000"});
    sim->Ctl({"add-job", "Scans", "id=2", "name=Slow", "formats=PDF", "paddingBytesPerPage=10000000"});
    ASSERT_TRUE(WaitFor([&] { return TransfersOf(2) == 1; }, kArrival)) << Details(folder);
    ASSERT_EQ(::unlink((folder + "/First.PDF").c_str()), 0);
    ASSERT_TRUE(WaitFor([&] { return !HasJob(1); }, kArrival)) << Details(folder);
    // The rest of the transfer at full speed.
    sim->Ctl({"slow-transfer", "2", "0"});
    ASSERT_TRUE(WaitFor([&] { return FileExists(folder + "/Slow.PDF"); }, std::chrono::seconds(60)))
        << Details(folder);
    EXPECT_EQ(TransfersOf(2), 2u);
    EXPECT_EQ(ReadFile(folder + "/Slow.PDF"), dwtest::ControllerBytes(sim->Port(), "Scans", "", 2, "PDF"));
}

}  // namespace
