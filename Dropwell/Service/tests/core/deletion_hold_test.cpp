// The hold on deletions seen in a watched folder: a folder's deletions wait
// for as long as deletions keep coming there, for a quiet that grows with the
// burst, then reach the receiver in order, unless the folder went or is
// another folder by then, the removal failed, or the burst was too large; a
// burst due while the watcher is behind waits for it; nothing arrives after
// Stop.
#include "DeletionHold.h"

#include "DropwellFileNames.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class DeletionHoldTest : public ::testing::Test {
protected:
    void Start(std::chrono::milliseconds quiet, size_t mostHeld = DeletionRule::kMostHeld,
               DeletionHold::WatcherBehind behind = {}) {
        hold = std::make_unique<DeletionHold>(quiet, mostHeld);
        hold->Start(
            [this](const HeldDeletion& held) {
                std::lock_guard<std::mutex> lock(m_lock);
                received.push_back(held.fileName.utf8_string());
                times.push_back(Clock::now());
            },
            [this](const wxString& folder, const std::vector<HeldDeletion>& kept) {
                std::lock_guard<std::mutex> lock(m_lock);
                dropped.push_back({folder.utf8_string(), kept.size()});
            },
            std::move(behind));
    }
    std::vector<std::pair<std::string, size_t>> Dropped() {
        std::lock_guard<std::mutex> lock(m_lock);
        return dropped;
    }
    // A real folder below the test's own, and its identity as watched.
    wxString Folder(const std::string& name) {
        const std::string path = box / name;
        ::mkdir(path.c_str(), 0755);
        return wxString::FromUTF8(path);
    }
    FileIdentity Identity(const wxString& folder) { return *FolderIdentity(folder); }
    std::vector<std::string> Received() {
        std::lock_guard<std::mutex> lock(m_lock);
        return received;
    }
    // When each arrived (copied: the hold's thread may still be adding).
    std::vector<Clock::time_point> Times() {
        std::lock_guard<std::mutex> lock(m_lock);
        return times;
    }
    bool Arrived(const std::string& name) {
        const std::vector<std::string> now = Received();
        return std::find(now.begin(), now.end(), name) != now.end();
    }

    veqtest::TempDir box;
    std::unique_ptr<DeletionHold> hold;
    std::mutex m_lock;
    std::vector<std::string> received;
    std::vector<Clock::time_point> times;
    std::vector<std::pair<std::string, size_t>> dropped;  // folder, deletions kept
};

TEST_F(DeletionHoldTest, DeletionsArriveInTheOrderSeenOnceTheFolderIsQuiet) {
    Start(200ms);
    const wxString folder = Folder("Scans");
    hold->Hold(folder, "A.PDF", Identity(folder));
    // Noted before the call: the hold's own time of the deletion is not earlier.
    const auto last = Clock::now();
    hold->Hold(folder, "B.PDF", Identity(folder));
    EXPECT_TRUE(hold->Holding(folder));
    ASSERT_TRUE(veqtest::WaitFor([&] { return Received().size() == 2; }, 10s));
    EXPECT_EQ(Received(), (std::vector<std::string>{"A.PDF", "B.PDF"}));
    EXPECT_GE(Times().front() - last, 200ms);
    EXPECT_FALSE(hold->Holding(folder));
}

TEST_F(DeletionHoldTest, DeletionsThatKeepComingAreHeldUntilTheyStop) {
    // A removal that takes longer than the quiet time, item by item, in the
    // folder and in a page folder below it: nothing goes while it lasts.
    Start(1000ms);
    const wxString folder = Folder("Scans"), pages = Folder("Scans/Photos");
    const auto until = Clock::now() + 2500ms;
    int n = 0;
    while (Clock::now() < until) {
        const bool inPages = n % 10 == 9;
        hold->Hold(inPages ? pages : folder, wxString::Format("F%d", n++), Identity(inPages ? pages : folder));
        ASSERT_TRUE(Received().empty()) << "handed on while deletions kept coming, after " << n;
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(veqtest::WaitFor([&] { return Received().size() == size_t(n); }, 10s));
    EXPECT_EQ(Received().front(), "F0");
}

TEST_F(DeletionHoldTest, TheQuietGrowsWithTheBurst) {
    using namespace DeletionRule;
    const DeletionHold hold;
    const size_t step = kDeletionsPerQuietStep;
    const struct {
        size_t count;
        std::chrono::milliseconds quiet;
    } cases[] = {
        {1, kBaseQuiet},
        {step - 1, kBaseQuiet},
        {step, 2 * kBaseQuiet},
        {3 * step, 4 * kBaseQuiet},
        {(kMostQuietSteps - 1) * step - 1, (kMostQuietSteps - 1) * kBaseQuiet},
        {(kMostQuietSteps - 1) * step, kLongestQuiet},
        {kMostQuietSteps * step * 100, kLongestQuiet},
    };
    for (const auto& c : cases) EXPECT_EQ(hold.QuietFor(c.count), c.quiet) << c.count << " deletions";
}

TEST_F(DeletionHoldTest, ALargeBurstOutlastsAPauseLongerThanTheQuietOfAFewFiles) {
    // 250 deletions, a pause of 2.5 times the base quiet (less than the
    // burst's own), then the rest: one burst, decided after it all.
    Start(100ms);
    const wxString folder = Folder("Scans");
    for (int n = 0; n < 250; ++n) hold->Hold(folder, wxString::Format("F%d", n), Identity(folder));
    std::this_thread::sleep_for(250ms);
    ASSERT_TRUE(Received().empty()) << "decided during the pause";
    // Noted before the call: the hold's own time of the deletion is not earlier.
    const auto last = Clock::now();
    hold->Hold(folder, "Last", Identity(folder));
    ASSERT_TRUE(veqtest::WaitFor([&] { return Received().size() == 251u; }, 10s));
    EXPECT_GE(Times().front() - last, 300ms);
    EXPECT_EQ(Received().back(), "Last");
}

TEST_F(DeletionHoldTest, ABurstOfMoreThanItKeepsIsDroppedAsAWhole) {
    Start(100ms, 5);
    const wxString folder = Folder("Scans"), other = Folder("Other");
    for (int n = 0; n < 7; ++n) {
        EXPECT_EQ(hold->Hold(folder, wxString::Format("F%d", n), Identity(folder)), n < 5) << n;
    }
    hold->Hold(other, "B.PDF", Identity(other));
    ASSERT_TRUE(veqtest::WaitFor([&] { return Arrived("B.PDF") && !Dropped().empty(); }, 10s));
    EXPECT_EQ(Received(), std::vector<std::string>{"B.PDF"});
    EXPECT_EQ(Dropped(), (std::vector<std::pair<std::string, size_t>>{{folder.utf8_string(), 5u}}));
}

// What happens in a folder, in order, in a case of the failed-removal rule.
struct FolderStep {
    enum Kind {
        Exists,      // a file there before (not placed lately)
        Placed,      // the service places the file
        Deleted,     // the file is deleted and the deletion held
        Replaced,    // the user puts a file of their own at the name
        PartFile,    // a placement under way leaves its part file
        FolderWent,  // the folder at the path went a moment ago (this one is made again)
    } kind;
    std::string name;
};

TEST_F(DeletionHoldTest, ARemovalThatLeftOnlyWhatTheServicePlacedMeanwhileIsDropped) {
    // rm -rf lists the folder, then deletes what it listed; a file placed in
    // between makes its rmdir fail. Its deletions are seen a moment after they
    // happen, so in a folder made again and filled just now the file that
    // kept it may have been placed just before the first deletion was seen.
    using S = FolderStep;
    const struct {
        const char* how;
        std::vector<FolderStep> steps;
        bool dropped;
    } cases[] = {
        {"only a file placed during the burst left",
         {{S::Exists, "A.PDF"}, {S::Exists, "B.PDF"}, {S::Deleted, "A.PDF"}, {S::Placed, "New.PDF"},
          {S::Deleted, "B.PDF"}},
         true},
        {"a part file left beside a file placed during the burst",
         {{S::Exists, "A.PDF"}, {S::Exists, "B.PDF"}, {S::Deleted, "A.PDF"}, {S::Placed, "New.PDF"},
          {S::PartFile, "Next.PDF"}, {S::Deleted, "B.PDF"}},
         true},
        {"a folder made again: the files deleted placed lately, the one left placed after them",
         {{S::FolderWent, ""}, {S::Placed, "A.PDF"}, {S::Placed, "B.PDF"}, {S::Placed, "New.PDF"},
          {S::Deleted, "A.PDF"}, {S::Deleted, "B.PDF"}},
         true},
        {"the same in a folder not made again",
         {{S::Placed, "A.PDF"}, {S::Placed, "B.PDF"}, {S::Placed, "New.PDF"}, {S::Deleted, "A.PDF"},
          {S::Deleted, "B.PDF"}},
         false},
        {"a folder made again: the one left placed before the files deleted",
         {{S::FolderWent, ""}, {S::Placed, "New.PDF"}, {S::Placed, "A.PDF"}, {S::Placed, "B.PDF"},
          {S::Deleted, "A.PDF"}, {S::Deleted, "B.PDF"}},
         false},
        {"a folder made again: the files deleted older",
         {{S::FolderWent, ""}, {S::Exists, "A.PDF"}, {S::Exists, "B.PDF"}, {S::Placed, "New.PDF"},
          {S::Deleted, "A.PDF"}, {S::Deleted, "B.PDF"}},
         false},
        {"a user's file left too",
         {{S::Exists, "Notes.txt"}, {S::Exists, "A.PDF"}, {S::Exists, "B.PDF"}, {S::Deleted, "A.PDF"},
          {S::Placed, "New.PDF"}, {S::Deleted, "B.PDF"}},
         false},
        {"a folder made again: a user's file left with one placed after the files deleted",
         {{S::FolderWent, ""}, {S::Exists, "Notes.txt"}, {S::Placed, "A.PDF"}, {S::Placed, "B.PDF"},
          {S::Placed, "New.PDF"}, {S::Deleted, "A.PDF"}, {S::Deleted, "B.PDF"}},
         false},
        {"a user's file at the name of a file placed during the burst",
         {{S::Exists, "A.PDF"}, {S::Deleted, "A.PDF"}, {S::Placed, "New.PDF"}, {S::Replaced, "New.PDF"}},
         false},
        {"a folder made again: a user's file at the name of one placed after the file deleted",
         {{S::FolderWent, ""}, {S::Placed, "Marker.PDF"}, {S::Placed, "Scan.PDF"}, {S::Replaced, "Scan.PDF"},
          {S::Deleted, "Marker.PDF"}},
         false},
        {"every file deleted, the folder left empty",
         {{S::Exists, "A.PDF"}, {S::Placed, "B.PDF"}, {S::Deleted, "A.PDF"}, {S::Deleted, "B.PDF"}},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        veqtest::TempDir own;
        // The steps of a case all fall in one burst, however slow the machine.
        Start(DeletionRule::kBaseQuiet);
        const std::string path = own / "Scans";
        ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
        const wxString folder = wxString::FromUTF8(path);
        size_t deleted = 0;
        for (const FolderStep& step : c.steps) {
            const std::string file = path + "/" + step.name;
            switch (step.kind) {
                case S::Exists:
                    veqtest::WriteFile(file, step.name);
                    break;
                case S::Placed:
                    veqtest::WriteFile(file, step.name);
                    hold->Placed(folder, wxString::FromUTF8(step.name));
                    break;
                case S::Deleted:
                    ASSERT_EQ(::unlink(file.c_str()), 0);
                    hold->Hold(folder, wxString::FromUTF8(step.name), Identity(folder));
                    ++deleted;
                    break;
                case S::Replaced:
                    veqtest::WriteFile(file + ".new", "the user's own " + step.name);
                    ASSERT_EQ(::rename((file + ".new").c_str(), file.c_str()), 0);
                    break;
                case S::PartFile:
                    veqtest::WriteFile(
                        path + "/" + DropwellFileNames::PartFileName(wxString::FromUTF8(step.name)).utf8_string(),
                        "half");
                    break;
                case S::FolderWent:
                    hold->DropIn(folder);
                    break;
            }
        }
        ASSERT_TRUE(veqtest::WaitFor([&] { return !Dropped().empty() || Received().size() == deleted; }, 10s));
        EXPECT_EQ(Dropped().size(), c.dropped ? 1u : 0u);
        EXPECT_EQ(Received().size(), c.dropped ? 0u : deleted);
        hold->Stop();
        received.clear();
        dropped.clear();
    }
}

TEST_F(DeletionHoldTest, ADeletionSinceAMarkCountsInTheFolderAndAboveAndBelowIt) {
    Start(5000ms);
    const wxString scans = Folder("Scans"), photos = Folder("Scans/Photos"), other = Folder("Other");
    const std::uint64_t before = hold->Mark();
    EXPECT_FALSE(hold->DeletedSince(scans, before));
    hold->Hold(photos, "Photos_1.JPEG", Identity(photos));
    EXPECT_TRUE(hold->DeletedSince(scans, before));
    EXPECT_TRUE(hold->DeletedSince(photos, before));
    EXPECT_FALSE(hold->DeletedSince(other, before));
    // Also once the burst was dropped: the download still began before it.
    hold->DropIn(scans);
    EXPECT_TRUE(hold->DeletedSince(scans, before));
    EXPECT_FALSE(hold->DeletedSince(scans, hold->Mark()));
}

TEST_F(DeletionHoldTest, AFolderGoneOrReplacedWhenTheBurstEndsKeepsItsJobs) {
    const struct {
        const char* how;
        void (*act)(const std::string& folder, const std::string& box);
    } cases[] = {
        {"removed", [](const std::string& f, const std::string&) { ASSERT_EQ(::rmdir(f.c_str()), 0); }},
        {"moved away and made again",
         [](const std::string& f, const std::string& b) {
             ASSERT_EQ(::rename(f.c_str(), (b + "/Away").c_str()), 0);
             ASSERT_EQ(::mkdir(f.c_str(), 0755), 0);
         }},
        {"replaced by a link to another folder",
         [](const std::string& f, const std::string& b) {
             ASSERT_EQ(::rename(f.c_str(), (b + "/Away").c_str()), 0);
             ASSERT_EQ(::mkdir((b + "/Other").c_str(), 0755), 0);
             ASSERT_EQ(::symlink((b + "/Other").c_str(), f.c_str()), 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        veqtest::TempDir own;
        Start(300ms);
        const std::string path = own / "Scans";
        ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
        const wxString folder = wxString::FromUTF8(path), sentinel = Folder(std::string("Sentinel-") + c.how);
        const FileIdentity watched = Identity(folder);
        hold->Hold(folder, "A.PDF", watched);
        hold->Hold(folder, "B.PDF", watched);
        c.act(path, own.Path());
        // Decided earliest first: once the later burst of another folder
        // arrives, this folder's burst has been decided.
        hold->Hold(sentinel, "Sentinel.PDF", Identity(sentinel));
        ASSERT_TRUE(veqtest::WaitFor([&] { return Arrived("Sentinel.PDF"); }, 10s));
        EXPECT_EQ(Received(), std::vector<std::string>{"Sentinel.PDF"});
        hold->Stop();
        received.clear();
    }
}

TEST_F(DeletionHoldTest, DeletionsInAFolderMadeAgainAreItsOwn) {
    // Held with the identity of the folder now at the path, they go.
    Start(200ms);
    const wxString folder = Folder("Scans");
    const FileIdentity old = Identity(folder);
    hold->Hold(folder, "Old.PDF", old);
    ASSERT_EQ(::rename(folder.fn_str(), (box / "Away").c_str()), 0);
    ASSERT_EQ(::mkdir(folder.fn_str(), 0755), 0);
    hold->Hold(folder, "New.PDF", Identity(folder));
    ASSERT_TRUE(veqtest::WaitFor([&] { return Arrived("New.PDF"); }, 10s));
    EXPECT_EQ(Received(), std::vector<std::string>{"New.PDF"});
}

// A watcher that is behind in the folders named, and counts the questions.
class FakeWatcher {
public:
    DeletionHold::WatcherBehind Behind() {
        return [this](const wxString& folder) {
            std::lock_guard<std::mutex> lock(m_lock);
            ++m_asked[folder];
            return m_behindIn.count(folder) > 0;
        };
    }
    void SetBehind(std::set<wxString> folders) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_behindIn = std::move(folders);
    }
    // Asked about folder again after finding it behind: the burst was put off.
    bool PutOff(const wxString& folder) {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_asked[folder] >= 2;
    }

private:
    std::mutex m_lock;
    std::set<wxString> m_behindIn;
    std::map<wxString, int> m_asked;
};

TEST_F(DeletionHoldTest, ABurstDueWhileTheWatcherIsBehindWaitsAndTheLossItThenReadsDropsIt) {
    FakeWatcher watcher;
    const wxString scans = Folder("Scans"), other = Folder("Other"), later = Folder("Later");
    watcher.SetBehind({scans});
    Start(100ms, DeletionRule::kMostHeld, watcher.Behind());
    hold->Hold(scans, "A.PDF", Identity(scans));
    hold->Hold(other, "B.PDF", Identity(other));
    // Another folder's burst is decided meanwhile.
    ASSERT_TRUE(veqtest::WaitFor([&] { return Arrived("B.PDF") && watcher.PutOff(scans); }, 10s));
    EXPECT_TRUE(hold->Holding(scans));
    // The watcher reads that the folder's changes were lost: the drop wins.
    const std::vector<HeldDeletion> lost = hold->DropIn(scans);
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0].fileName, "A.PDF");
    watcher.SetBehind({});
    hold->Hold(later, "C.PDF", Identity(later));
    ASSERT_TRUE(veqtest::WaitFor([&] { return Arrived("C.PDF"); }, 10s));
    EXPECT_EQ(Received(), (std::vector<std::string>{"B.PDF", "C.PDF"}));
    EXPECT_TRUE(Dropped().empty());
}

TEST_F(DeletionHoldTest, ABurstWaitingForTheWatcherIsDecidedOnceItCaughtUp) {
    FakeWatcher watcher;
    const wxString scans = Folder("Scans");
    watcher.SetBehind({scans});
    Start(100ms, DeletionRule::kMostHeld, watcher.Behind());
    hold->Hold(scans, "A.PDF", Identity(scans));
    ASSERT_TRUE(veqtest::WaitFor([&] { return watcher.PutOff(scans); }, 10s));
    EXPECT_TRUE(Received().empty());
    watcher.SetBehind({});
    ASSERT_TRUE(veqtest::WaitFor([&] { return Arrived("A.PDF"); }, 10s));
    EXPECT_FALSE(hold->Holding(scans));
}

TEST_F(DeletionHoldTest, TheStopDropsWhatIsHeldAndCountsIt) {
    Start(5000ms);
    const wxString scans = Folder("Scans"), photos = Folder("Scans/Photos");
    hold->Hold(scans, "A.PDF", Identity(scans));
    hold->Hold(photos, "Photos_1.JPEG", Identity(photos));
    EXPECT_EQ(hold->Stop(), 2u);
    EXPECT_FALSE(hold->Holding(scans));
    EXPECT_TRUE(Received().empty());
}

TEST_F(DeletionHoldTest, AFolderWhoseWatchEndedLosesWhatIsHeldInItAndBelow) {
    Start(1500ms);
    const wxString scans = Folder("Scans"), photos = Folder("Scans/Photos"), other = Folder("Other");
    hold->Hold(scans, "A.PDF", Identity(scans));
    hold->Hold(photos, "Photos_1.JPEG", Identity(photos));
    hold->Hold(other, "B.PDF", Identity(other));
    const std::vector<HeldDeletion> dropped = hold->DropIn(scans);
    ASSERT_EQ(dropped.size(), 2u);
    EXPECT_EQ(dropped[0].fileName, "A.PDF");
    EXPECT_EQ(dropped[1].fileName, "Photos_1.JPEG");
    // The folders are still there, as they are when one is made again at
    // once with the inode of the one removed: only the drop keeps them.
    ASSERT_TRUE(veqtest::WaitFor([&] { return Arrived("B.PDF"); }, 10s));
    EXPECT_EQ(Received(), std::vector<std::string>{"B.PDF"});
}

TEST_F(DeletionHoldTest, HoldingCoversTheFolderAndTheFoldersAboveAndBelowIt) {
    Start(5000ms);
    const wxString scans = Folder("Scans");
    hold->Hold(scans + "/Photos", "Photos_1.JPEG", FileIdentity());
    const struct {
        const char* folder;
        bool holding;
    } cases[] = {{"Scans/Photos", true}, {"Scans", true}, {"Scans/Photos/Deeper", true},
                 {"Scans2", false},      {"Scans/Photo", false}, {"Other", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(hold->Holding(wxString::FromUTF8(box / c.folder)), c.holding) << c.folder;
    }
}

TEST_F(DeletionHoldTest, NothingReachesTheReceiverOnceStopHasReturned) {
    // The receiver is busy with the first of a burst while the stop comes:
    // the rest of the burst is dropped, and nothing is held after the stop.
    hold = std::make_unique<DeletionHold>(50ms);
    std::mutex gateLock;
    std::condition_variable gate;
    bool entered = false, open = false;
    hold->Start([&](const HeldDeletion& held) {
        std::unique_lock<std::mutex> lock(gateLock);
        received.push_back(held.fileName.utf8_string());
        entered = true;
        gate.notify_all();
        gate.wait(lock, [&] { return open; });
    });
    const wxString folder = Folder("Scans");
    for (const char* name : {"A.PDF", "B.PDF", "C.PDF"}) hold->Hold(folder, name, Identity(folder));
    {
        std::unique_lock<std::mutex> lock(gateLock);
        ASSERT_TRUE(gate.wait_for(lock, 10s, [&] { return entered; }));
    }
    std::thread stopping([&] { hold->Stop(); });
    // The stop has begun once a deletion is no longer taken in.
    const wxString probe = Folder("Probe");
    ASSERT_TRUE(veqtest::WaitFor(
        [&] {
            hold->Hold(probe, "P.PDF", Identity(probe));
            return !hold->Holding(probe);
        },
        10s));
    {
        std::lock_guard<std::mutex> lock(gateLock);
        open = true;
    }
    gate.notify_all();
    stopping.join();
    EXPECT_EQ(received, std::vector<std::string>{"A.PDF"});
}

TEST(DeletionHoldFolder, OnlyTheVeryFolderWatchedIsTheSame) {
    veqtest::TempDir box;
    const std::string folder = box / "Mapped";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const FileIdentity watched = *FolderIdentity(wxString::FromUTF8(folder));
    EXPECT_TRUE(DeletionHold::SameFolder(wxString::FromUTF8(folder), watched));
    EXPECT_TRUE(DeletionHold::SameFolder(wxString::FromUTF8(folder + "/"), watched));

    // Moved away and made again: a folder of the same path, but another one.
    ASSERT_EQ(::rename(folder.c_str(), (box / "Away").c_str()), 0);
    EXPECT_FALSE(DeletionHold::SameFolder(wxString::FromUTF8(folder), watched));
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    EXPECT_FALSE(DeletionHold::SameFolder(wxString::FromUTF8(folder), watched));
    // A link at the path to the old folder leads to the same folder.
    ASSERT_EQ(::rmdir(folder.c_str()), 0);
    ASSERT_EQ(::symlink((box / "Away").c_str(), folder.c_str()), 0);
    EXPECT_TRUE(DeletionHold::SameFolder(wxString::FromUTF8(folder), watched));
    // A file there is no folder.
    ASSERT_EQ(::unlink(folder.c_str()), 0);
    veqtest::WriteFile(folder, "x");
    EXPECT_FALSE(DeletionHold::SameFolder(wxString::FromUTF8(folder), watched));
}

TEST(DeletionHoldFolder, AFolderMadeAgainWithTheInodeOfTheOneRemovedIsAnother) {
    // ext4 gives a folder removed and made again at once the very inode back;
    // its birth time (a tick of the clock later) still tells them apart.
    veqtest::TempDir box;
    const std::string folder = box / "Mapped";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    if (FolderIdentity(wxString::FromUTF8(folder))->birthNs == 0) {
        GTEST_SKIP() << "the file system keeps no birth time of folders";
    }
    int reused = 0;
    for (int attempt = 0; attempt < 20; ++attempt) {
        std::this_thread::sleep_for(6ms);
        const FileIdentity watched = *FolderIdentity(wxString::FromUTF8(folder));
        ASSERT_EQ(::rmdir(folder.c_str()), 0);
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        struct stat st;
        ASSERT_EQ(::stat(folder.c_str(), &st), 0);
        if (st.st_ino != watched.inode || st.st_dev != watched.device) continue;
        ++reused;
        EXPECT_FALSE(DeletionHold::SameFolder(wxString::FromUTF8(folder), watched)) << "attempt " << attempt;
    }
    if (reused == 0) GTEST_SKIP() << "the file system gave the folder made again another inode every time";
}

}  // namespace
