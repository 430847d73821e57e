// A folder being removed is not the user deleting its files, and a mapping
// follows its folder; with real processes, judged by the controller's job
// list and calls. A removal that takes seconds, item by item, then the folder
// deletes no job, while deleting every file with the folder kept deletes them
// all; rm -rf during a sync removes the folder and deletes no job. A mapped
// folder replaced under its path (its parent moved, a tmpfs unmounted, a link
// pointed elsewhere) is taken as a new folder: its jobs placed there again,
// its deletions mirrored again; a path written with "//" or "/./" is the folder
// of its plain form. Files found missing after the host was frozen while more
// changes happened than the system queues delete no job and are placed again;
// a removal that pauses waits for a quiet that grows with it.
#include "../../DeletionRule.h"
#include "../support/ServiceTest.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>

namespace {

using namespace std::chrono_literals;
using DeletionRule::kBaseQuiet;
using veqtest::FileExists;
using veqtest::WaitFor;
using dwtest::Contains;

using dwtest::kArrival;

Json::Value PdfJobs(int count, int firstId = 1) {
    Json::Value jobs(Json::arrayValue);
    for (int id = firstId; id < firstId + count; ++id) jobs.append(dwtest::Job(id, "Scan " + std::to_string(id), {"PDF"}));
    return jobs;
}

void Must(bool done, const char* what) {
    if (!done) ADD_FAILURE() << what << ": " << std::strerror(errno);
}

bool RealFolder(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Besides the mailbox under test, an empty mailbox "Elsewhere" mapped to a
// folder of its own: where the "caught up" marker goes once the folder under
// test was removed as a whole.
class FolderTest : public dwtest::ServiceTest {
protected:
    void Start(const Json::Value& jobs) {
        ServiceTest::Start(dwtest::Fixture({{"Scans", {"", jobs}}, {"Elsewhere", {"", Json::Value()}}}));
    }
    void Map(const std::string& folder) {
        elsewhere = Folder("elsewhere");
        dwtest::WriteMappings({{"127.0.0.1", "Scans", "", folder}, {"127.0.0.1", "Elsewhere", "", elsewhere}});
    }
    // The mailbox under test holds just these jobs.
    bool OnlyLeft(std::vector<int> ids) {
        std::vector<int> left = sim->JobIds("Scans");
        std::sort(left.begin(), left.end());
        return left == ids;
    }

    std::string elsewhere;
};

using FolderRemoval = FolderTest;

TEST_F(FolderRemoval, ARemovalItemByItemDeletesNoJobButDeletingTheFilesWithTheFolderKeptDoes) {
    const struct {
        const char* how;
        int files;
        std::chrono::milliseconds apart;
        bool folderKept;
        int newJobs;                     // scanned while the removal goes on
        std::chrono::milliseconds pause; // half-way through
    } cases[] = {
        {"300 files 10 ms apart, then the folder", 300, 10ms, false, 0, 0ms},
        {"2000 files 1 ms apart, then the folder", 2000, 1ms, false, 0, 0ms},
        {"300 files 10 ms apart while 3 jobs arrive, then the folder", 300, 10ms, false, 3, 0ms},
        {"10 files 0.3 base quiets apart, then the folder", 10, kBaseQuiet * 3 / 10, false, 0, 0ms},
        // Longer than the base quiet, shorter than the quiet of 2000 files.
        {"2000 files 1 ms apart with a pause of 1.5 base quiets half-way, then the folder", 2000, 1ms, false, 0,
         kBaseQuiet * 3 / 2},
        {"300 files 10 ms apart, the folder kept", 300, 10ms, true, 0, 0ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        Start(PdfJobs(c.files));
        const std::string folder = Folder("mapped-" + std::to_string(c.files) + "-" + std::to_string(c.newJobs) + "-" +
                                          std::to_string(c.apart.count()) + "-" + std::to_string(c.pause.count()) +
                                          (c.folderKept ? "-kept" : ""));
        Map(folder);
        ASSERT_TRUE(Arrived(folder, size_t(c.files)));
        int removed = 0;
        for (const std::string& name : veqtest::FolderEntries(folder)) {
            ASSERT_EQ(::unlink((folder + "/" + name).c_str()), 0) << name;
            if (++removed % 100 == 0 && removed / 100 <= c.newJobs) {
                sim->Ctl({"add-job", "Scans", "name=New " + std::to_string(removed), "formats=PDF"});
            }
            std::this_thread::sleep_for(c.apart);
            if (removed == c.files / 2) std::this_thread::sleep_for(c.pause);
        }
        if (c.folderKept) {
            // The marker's deletion joins the burst of 300, whose quiet is
            // longer than a few files' (a marker elsewhere would be decided first).
            ASSERT_TRUE(CaughtUp("Scans", folder));
            EXPECT_TRUE(sim->JobIds("Scans").empty()) << Details(folder);
            EXPECT_EQ(JobsDeleted(), size_t(c.files));
            // The service's write probe may show there for a moment.
            EXPECT_TRUE(WaitFor([&] { return veqtest::FolderEntries(folder).empty(); }, kArrival)) << Details(folder);
        } else {
            // Nothing was placed meanwhile that would keep the folder.
            ASSERT_EQ(::rmdir(folder.c_str()), 0) << Details(folder);
            ASSERT_TRUE(CaughtUp("Elsewhere", elsewhere));
            EXPECT_EQ(sim->JobIds("Scans").size(), size_t(c.files + c.newJobs)) << Details(folder);
            EXPECT_EQ(JobsDeleted(), 0u);
        }
        StopAll();
    }
}

TEST_F(FolderRemoval, RmRfDuringASyncRemovesTheFolderAndDeletesNoJob) {
    Start(PdfJobs(1000));
    const std::string folder = Folder("mapped");
    Map(folder);
    ASSERT_TRUE(WaitFor([&] { return veqtest::FolderEntries(folder).size() >= 100; }, kArrival)) << Details(folder);
    // A download may land between rm's listing and its rmdir, which then
    // fails ("Directory not empty"): the user runs it again.
    veqtest::ChildResult rm;
    for (int tries = 0; tries < 10 && RealFolder(folder); ++tries) rm = veqtest::RunProgram({"/bin/rm", "-rf", folder});
    ASSERT_FALSE(RealFolder(folder)) << rm.output;
    ASSERT_TRUE(CaughtUp("Elsewhere", elsewhere));
    EXPECT_EQ(sim->JobIds("Scans").size(), 1000u) << Details(folder);
    EXPECT_EQ(JobsDeleted(), 0u);
}

// The host frozen (SIGSTOP, as a debugger, a frozen session or heavy
// swapping do) while more changes happen than the system queues for it.
class FrozenHost {
public:
    explicit FrozenHost(dwtest::HostProcess& host) : m_host(host) { m_host.Raw().Signal(SIGSTOP); }
    ~FrozenHost() { m_host.Raw().Signal(SIGCONT); }

private:
    dwtest::HostProcess& m_host;
};

int QueuedChanges() {
    int queued = 0;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queued;
    return queued;
}

// More empty files in folder than the system queues changes for.
void MakeMoreFilesThanQueued(const std::string& folder, int queued) {
    for (int i = 0; i <= queued; ++i) {
        const int fd = ::open((folder + "/Churn " + std::to_string(i)).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
}

TEST_F(FolderRemoval, FilesFoundMissingAfterChangesWereLostDeleteNoJobAndComeBack) {
    const int queued = QueuedChanges();
    if (queued <= 0 || queued > 100000) GTEST_SKIP() << "inotify queue of " << queued << " changes";
    const struct {
        const char* how;
        bool folderMadeAgain;
    } cases[] = {
        {"rm -rf of a folder of more entries than queued, made again at once", true},
        {"five files deleted among more changes than queued, the folder kept", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        Start(PdfJobs(20));
        const std::string folder = Folder(c.folderMadeAgain ? "made-again" : "kept");
        // A kept folder holds a file of the user's too.
        const size_t entries = c.folderMadeAgain ? 20 : 21;
        if (!c.folderMadeAgain) veqtest::WriteFile(folder + "/notes.txt", "mine");
        Map(folder);
        ASSERT_TRUE(Arrived(folder, entries));
        {
            FrozenHost frozen(*host);
            MakeMoreFilesThanQueued(folder, queued);
            if (c.folderMadeAgain) {
                const veqtest::ChildResult rm = veqtest::RunProgram({"/bin/rm", "-rf", folder});
                ASSERT_EQ(rm.status, 0) << rm.output;
                ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
            } else {
                for (int id = 1; id <= 5; ++id) {
                    ASSERT_EQ(::unlink((folder + "/Scan " + std::to_string(id) + ".PDF").c_str()), 0);
                }
                ASSERT_EQ(veqtest::RunProgram({"/bin/sh", "-c", "rm -f \"$0\"/Churn*", folder}).status, 0);
            }
        }
        // Every job's file is placed again, and no deletion was sent for them.
        ASSERT_TRUE(Arrived(folder, entries));
        ASSERT_TRUE(CaughtUp("Scans", folder));
        EXPECT_EQ(sim->JobIds("Scans").size(), 20u) << Details(folder);
        EXPECT_EQ(JobsDeleted(), 0u);
        // The folder is watched as it is now: the user's deletion there is mirrored.
        ASSERT_EQ(::unlink((folder + "/Scan 7.PDF").c_str()), 0);
        EXPECT_TRUE(WaitFor([&] { return !Contains(sim->JobIds("Scans"), 7); }, kArrival)) << Details(folder);
        StopAll();
    }
}

TEST_F(FolderRemoval, DeletionsInAFolderMovedAwayAndBackDeleteNoJob) {
    // Its watch ended with the move: what was held there is dropped, though
    // the very folder is back at its path before the hold is over.
    Start(PdfJobs(5));
    const std::string folder = Folder("moved");
    // A file of the user's stays: the deletions are no failed removal.
    veqtest::WriteFile(folder + "/notes.txt", "mine");
    Map(folder);
    ASSERT_TRUE(Arrived(folder, 6));
    for (int id = 1; id <= 3; ++id) ASSERT_EQ(::unlink((folder + "/Scan " + std::to_string(id) + ".PDF").c_str()), 0);
    // Time for the service to see the deletions, well within its hold.
    std::this_thread::sleep_for(kBaseQuiet * 3 / 10);
    ASSERT_EQ(::rename(folder.c_str(), (box / "Away").c_str()), 0);
    ASSERT_EQ(::rename((box / "Away").c_str(), folder.c_str()), 0);
    ASSERT_TRUE(Arrived(folder, 6));
    ASSERT_TRUE(CaughtUp("Scans", folder));
    EXPECT_EQ(sim->JobIds("Scans").size(), 5u) << Details(folder);
    EXPECT_EQ(JobsDeleted(), 0u);
}

TEST_F(FolderRemoval, RmRfInALoopDuringASlowSyncDeletesNoJob) {
    // Downloads under way land between rm's unlinks and its rmdir, which then
    // fails: neither those files nor the removal delete a job.
    Start(PdfJobs(200));
    sim->Ctl({"slow-transfer", "0", "200000"});
    const std::string folder = Folder("looped");
    Map(folder);
    ASSERT_TRUE(WaitFor([&] { return veqtest::FolderEntries(folder).size() >= 5; }, kArrival)) << Details(folder);
    // Until a removal ends "Directory not empty" (a download placed its file
    // between rm's unlinks and its rmdir), or for a hundred rounds.
    bool overtaken = false;
    for (int round = 0; round < 100 && !overtaken; ++round) {
        overtaken = veqtest::RunProgram({"/bin/rm", "-rf", folder}).status != 0;
        if (!overtaken) {
            ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        }
        std::this_thread::sleep_for(20ms);
    }
    sim->Ctl({"slow-transfer", "0", "0"});
    // The folder is there at the end (made again, or kept by a failed
    // removal), and gets every job back.
    ASSERT_TRUE(Arrived(folder, 200));
    ASSERT_TRUE(CaughtUp("Scans", folder));
    EXPECT_EQ(sim->JobIds("Scans").size(), 200u) << Details(folder);
    EXPECT_EQ(JobsDeleted(), 0u);
}

// What a mapped folder's path leads to after the change.
struct Replacement {
    const char* how;
    // Makes the folder that the mapping names (returned), below box.
    std::function<std::string(veqtest::TempDir& box)> make;
    // Puts another folder at that path; or says why it cannot here (the case is skipped).
    std::function<std::string(veqtest::TempDir& box, const std::string& mapped)> replace;
};

class FolderFollowing : public FolderTest {
protected:
    // One case: the folder mapped, replaced, then followed. Its failures end
    // the case only, so that every case is tried.
    void Follow(const Replacement& c) {
        veqtest::TempDir own;
        const std::string folder = c.make(own);
        Start(PdfJobs(3));
        Map(folder);
        ASSERT_TRUE(Arrived(folder, 3));
        const std::string skipped = c.replace(own, folder);
        if (!skipped.empty()) GTEST_SKIP() << skipped;
        // The jobs come into the new folder, and a later one too.
        ASSERT_TRUE(Arrived(folder, 3));
        sim->Ctl({"add-job", "Scans", "name=Late", "formats=PDF"});
        ASSERT_TRUE(Arrived(folder, {"Late.PDF"}));
        // Deletions there are mirrored again.
        ASSERT_EQ(::unlink((folder + "/Scan 2.PDF").c_str()), 0) << Details(folder);
        ASSERT_EQ(::unlink((folder + "/Late.PDF").c_str()), 0) << Details(folder);
        EXPECT_TRUE(WaitFor([&] { return OnlyLeft({1, 3}); }, kArrival)) << Details(folder);
    }
};

TEST_F(FolderFollowing, AFolderReplacedUnderItsPathIsTakenAsANewFolder) {
    std::unique_ptr<veqtest::SmallDisk> disk;
    const Replacement cases[] = {
        {"its parent moved away and the path made again",
         [](veqtest::TempDir& b) {
             ::mkdir((b / "Scans").c_str(), 0755);
             ::mkdir((b / "Scans/Box").c_str(), 0755);
             return b / "Scans/Box";
         },
         [](veqtest::TempDir& b, const std::string&) -> std::string {
             Must(::rename((b / "Scans").c_str(), (b / "Archive").c_str()) == 0, "rename");
             Must(::mkdir((b / "Scans").c_str(), 0755) == 0 && ::mkdir((b / "Scans/Box").c_str(), 0755) == 0, "mkdir");
             return "";
         }},
        {"a link pointed at another folder",
         [](veqtest::TempDir& b) {
             ::mkdir((b / "First").c_str(), 0755);
             ::symlink((b / "First").c_str(), (b / "Link").c_str());
             return b / "Link";
         },
         [](veqtest::TempDir& b, const std::string& mapped) -> std::string {
             Must(::mkdir((b / "Second").c_str(), 0755) == 0, "mkdir");
             Must(::symlink((b / "Second").c_str(), (b / "Link.new").c_str()) == 0, "symlink");
             Must(::rename((b / "Link.new").c_str(), mapped.c_str()) == 0, "rename");
             return "";
         }},
        {"a tmpfs mounted on it unmounted",
         [&](veqtest::TempDir&) {
             disk = std::make_unique<veqtest::SmallDisk>(16 << 20);
             return disk->Path();
         },
         [&](veqtest::TempDir&, const std::string& mapped) -> std::string {
             if (!disk->Mounted()) return "mounting a tmpfs was refused (needs root)";
             Must(::umount2(mapped.c_str(), MNT_DETACH) == 0, "umount");
             return "";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        Follow(c);
        if (host) StopAll();
        disk.reset();
    }
}

TEST_F(FolderFollowing, APathWrittenWithRepeatedOrDotPartsIsItsPlainFolder) {
    const char* const writings[] = {"%s//mapped", "%s/./mapped", "%s/mapped/", "%s//./mapped//"};
    for (const char* writing : writings) {
        SCOPED_TRACE(writing);
        veqtest::TempDir own;
        const std::string plain = own / "mapped";
        ASSERT_EQ(::mkdir(plain.c_str(), 0755), 0);
        char written[4096];
        std::snprintf(written, sizeof written, writing, own.Path().c_str());
        Start(PdfJobs(3));
        Map(written);
        ASSERT_TRUE(Arrived(plain, 3));
        ASSERT_EQ(::unlink((plain + "/Scan 2.PDF").c_str()), 0);
        EXPECT_TRUE(WaitFor([&] { return OnlyLeft({1, 3}); }, kArrival)) << Details(plain);
        StopAll();
    }
}

}  // namespace
