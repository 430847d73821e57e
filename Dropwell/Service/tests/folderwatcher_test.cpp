// The folder watcher on real folders: which changes reach the service core and
// which do not, and how watches of mapped folders begin and end.
#include "FolderWatcher.h"
#include "VEQHelper.h"

#include "WatchTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace {

// Records every callback the watcher makes into plain members, with no locking, so tests compare
// them only after their own reading calls have returned. The one exception is the onDeleted hook,
// which a test uses to block inside a callback.
class RecordingSink : public FolderWatcherSink {
public:
    int modified = 0;
    // Holds pairs in the order they arrive. Tests compare the whole vector with EXPECT_EQ, so an
    // extra, repeated or misordered deletion fails the test.
    std::vector<std::pair<std::string, std::string>> deleted;  // folder, file name
    // Runs after a deletion is already recorded, on whichever thread is reading events; empty by
    // default.
    std::function<void()> onDeleted;
    std::vector<std::string> gone;

    void DropwellModified() override { ++modified; }
    // Kept parallel to deleted: entry i of each comes from the same callback, which the identity
    // checks in the path-replacement test rely on.
    std::vector<FileIdentity> identities;  // of each deletion's folder

    void JobDeletedFromFolder(const wxString& folder, const wxString& fileName,
                              const FileIdentity& identity) override {
        deleted.emplace_back(folder.utf8_string(), fileName.utf8_string());
        identities.push_back(identity);
        // Called after both pushes, so a hook that blocks still leaves the deletion visible.
        if (onDeleted) onDeleted();
    }
    void WatchedFolderGone(const wxString& folder) override { gone.push_back(folder.utf8_string()); }
    std::vector<std::string> lost;
    void ChangesLost(const wxString& folder) override { lost.push_back(folder.utf8_string()); }
};

// The watcher is a process-wide singleton shared by every test, so each test must leave it with no
// sink and no watches. Otherwise the next test would inherit old watches and a pointer to a
// destroyed sink.
class FolderWatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        wxString folder;
        // The folder filled in here is treated as the service folder: the one where the signal
        // file is written and removed.
        VEQHelper::GetPasswordFilePath(folder, true);
        serviceFolder = folder.utf8_string();
        mapped = dir / "Mapped Scans";
        // The mapped folder lives under a TempDir made per fixture instance, so each test starts
        // with an empty folder at a new path.
        watchtest::MakeDir(mapped);
        // Attached before any AddEntry, because changes read while no sink is set are dropped, as
        // the last sink test shows.
        watcher->SetSink(&sink);
    }
    void TearDown() override {
        // Detached first, so nothing RemoveAll triggers can reach the sink, which is destroyed
        // along with the fixture.
        watcher->SetSink(nullptr);
        watcher->RemoveAll();
    }
    // Turns of the read loop until one finds nothing.
    void ReadAll() {
        // ReadEventsOnce returns how many events one turn handled; the loop stops at the first
        // turn that handles none, so nothing that arrives after one quiet turn is awaited.
        while (watcher->ReadEventsOnce(300) > 0) {
        }
    }
    int Watched() const { return watcher->GetWatchedPathsCount(); }
    std::string Signal(const std::string& folder) const {
        // Builds the signal path inside any folder; tests also use it in the mapped folder, where
        // the same name is only a lookalike.
        return folder + "/" + FolderWatcher::SignalFileName.utf8_string();
    }

    FolderWatcher* watcher = FolderWatcher::GetInstance();
    RecordingSink sink;
    veqtest::TempDir dir;
    std::string serviceFolder, mapped;
};

// The signal is reported once and left for the reload it leads to, which takes it.
TEST_F(FolderWatcherTest, TheSignalFileInTheServiceFolderReloadsOnceAndIsTakenByTheReload) {
    // Both folders are watched, which also shows that the signal's own removal by TakeSignalFile
    // counts neither as a second modification nor as a job deletion.
    watcher->AddEntry(serviceFolder);
    watcher->AddEntry(mapped);
    veqtest::WriteFile(Signal(serviceFolder), "");
    ReadAll();
    EXPECT_EQ(sink.modified, 1);
    // Returns true when it removed the file; the second call finds none and returns false.
    EXPECT_TRUE(watcher->TakeSignalFile());
    EXPECT_FALSE(veqtest::FileExists(Signal(serviceFolder)));
    EXPECT_FALSE(watcher->TakeSignalFile());
    // This reads the removal event left by TakeSignalFile; the count must stay at 1.
    ReadAll();
    EXPECT_EQ(sink.modified, 1);
    EXPECT_TRUE(sink.deleted.empty()) << "its removal is no job deletion";
}

TEST_F(FolderWatcherTest, AServiceFolderThatIsDeletedIsMadeAndWatchedAgain) {
    watcher->AddEntry(serviceFolder);
    // Deleting the watched service folder makes the watcher make it again. The count staying at 1
    // shows the new watch replaces the old one rather than being added beside it.
    ASSERT_EQ(rmdir(serviceFolder.c_str()), 0);
    ReadAll();
    ASSERT_TRUE(wxDirExists(serviceFolder));
    EXPECT_EQ(Watched(), 1);
    // A signal in the remade folder is reported, so the new watch is live.
    veqtest::WriteFile(Signal(serviceFolder), "");
    ReadAll();
    EXPECT_EQ(sink.modified, 1);
    EXPECT_TRUE(sink.deleted.empty());
}

TEST_F(FolderWatcherTest, FilesThatOnlyLookLikeTheSignalDoNothing) {
    watcher->AddEntry(serviceFolder);
    watcher->AddEntry(mapped);
    // The watcher's signal name placed in a mapped folder, plus two other names in the service
    // folder in lower and upper case. None of them may count as the signal.
    const std::string lookalikes[] = {Signal(mapped), serviceFolder + "/veqfmwatch_100804659.txt",
                                      serviceFolder + "/VEQFMWATCH_100804659.TXT"};
    for (const std::string& path : lookalikes) veqtest::WriteFile(path, "");
    ReadAll();
    EXPECT_EQ(sink.modified, 0);
    // Unlike the real signal, none of them is removed.
    for (const std::string& path : lookalikes) EXPECT_TRUE(veqtest::FileExists(path)) << path;
}

TEST_F(FolderWatcherTest, ASignalLeftFromBeforeTheStartIsRemovedSoTheNextOneIsSeen) {
    // Written before any watch exists, so no event for it can ever be read.
    veqtest::WriteFile(Signal(serviceFolder), "");
    watcher->AddEntry(serviceFolder);
    // AddEntry removes the leftover signal itself and reports nothing for it, so the next signal
    // written is a fresh creation that the watch sees.
    EXPECT_FALSE(veqtest::FileExists(Signal(serviceFolder)));
    ReadAll();
    EXPECT_EQ(sink.modified, 0);
    veqtest::WriteFile(Signal(serviceFolder), "");
    ReadAll();
    EXPECT_EQ(sink.modified, 1);
}

TEST_F(FolderWatcherTest, ADeletedFileReachesTheCoreWithItsFolderAndName) {
    // Both files exist before the watches begin, so only their deletions fall under the watches.
    veqtest::WriteFile(mapped + "/Invoice.PDF", "x");
    veqtest::WriteFile(serviceFolder + "/VEQ_Dropwell.xml", "<Dropwell/>");
    watcher->AddEntry(serviceFolder);
    watcher->AddEntry(mapped);
    watchtest::Remove(mapped + "/Invoice.PDF");
    watchtest::Remove(serviceFolder + "/VEQ_Dropwell.xml");
    ReadAll();
    // Only the mapped folder's deletion is a job deletion; deleting a file in the service folder
    // reports nothing.
    EXPECT_EQ(sink.deleted, (std::vector<std::pair<std::string, std::string>>{{mapped, "Invoice.PDF"}}));
}

TEST_F(FolderWatcherTest, ADeletionCarriesItsFolderAsItWasWhenTheWatchBegan) {
    // The core compares it with the folder after a moment: a folder replaced
    // meanwhile (a new folder at the old path) must not pass for the old one.
    veqtest::WriteFile(mapped + "/Scan.PDF", "x");
    watcher->AddEntry(mapped);
    // The identity is taken while the watch is live, then compared with the one the deletion
    // carried.
    const std::optional<FileIdentity> watched = FolderIdentity(wxString::FromUTF8(mapped));
    ASSERT_TRUE(watched);
    // A different existing folder, whose identity must not match, shows that Matches tells two
    // folders apart.
    const std::string elsewhere = dir / "Elsewhere";
    watchtest::MakeDir(elsewhere);
    watchtest::Remove(mapped + "/Scan.PDF");
    ReadAll();
    ASSERT_EQ(sink.identities.size(), 1u);
    EXPECT_TRUE(sink.identities[0].Matches(*watched));
    EXPECT_FALSE(sink.identities[0].Matches(*FolderIdentity(wxString::FromUTF8(elsewhere))));
}

TEST_F(FolderWatcherTest, AJobFileDeletedTheMomentItWasPlacedReachesTheCoreOnce) {
    // However the service writes the mapped folder's path, and however the
    // user's deletion and the reads of the folder fall around the placement,
    // the placed file's deletion reaches the core exactly once; a folder that
    // is not watched, or a placement that failed, gives none.
    const std::string other = dir / "Unwatched";
    watchtest::MakeDir(other);
    watcher->AddEntry(mapped);
    // Each case sets the path form given to the watcher, whether the placement succeeded, whether
    // the deletion falls between FileComing and FileSettled, and whether events are read in that
    // gap.
    const struct {
        const char* what;
        std::string written;
        bool placed;
        bool deletedBeforeSettled;
        bool readBeforeSettled;
    } cases[] = {
        {"deleted after the placement", mapped, true, false, false},
        {"written with a separator", mapped + "/", true, false, false},
        {"deleted before the placement was over", mapped, true, true, false},
        {"deleted and the folder read before the placement was over", mapped, true, true, true},
        {"placement failed", mapped, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Only deleted is reset; identities keeps growing across cases and is not checked here.
        sink.deleted.clear();
        // The name is announced before the file is written, so the watcher knows of it before any
        // of its events arrive.
        watcher->FileComing(c.written, "Scan.PDF");
        watcher->FileComing(other, "Scan.PDF");
        veqtest::WriteFile(mapped + "/Scan.PDF", "x");
        veqtest::WriteFile(other + "/Scan.PDF", "x");
        const auto remove = [&] {
            watchtest::Remove(mapped + "/Scan.PDF");
            watchtest::Remove(other + "/Scan.PDF");
        };
        // In the early cases the deletion, and maybe its read, happen while the placement is still
        // open; FileSettled then decides the outcome.
        if (c.deletedBeforeSettled) remove();
        if (c.readBeforeSettled) ReadAll();
        // The reported folder is expected as mapped even when the path was given with a trailing
        // separator.
        watcher->FileSettled(c.written, "Scan.PDF", c.placed);
        watcher->FileSettled(other, "Scan.PDF", c.placed);
        if (!c.deletedBeforeSettled) remove();
        ReadAll();
        // In the failed case, for example, placed is false, so no deletion is expected although
        // the file was written and removed inside the watched folder.
        const std::vector<std::pair<std::string, std::string>> expected =
            c.placed ? std::vector<std::pair<std::string, std::string>>{{mapped, "Scan.PDF"}}
                     : std::vector<std::pair<std::string, std::string>>{};
        EXPECT_EQ(sink.deleted, expected);
    }
}

TEST_F(FolderWatcherTest, AMappedFolderDeletedOrMovedAwayIsReportedAndWatchedAgainWhenAdded) {
    const struct {
        const char* how;
        bool moved;
    } cases[] = {{"deleted", false}, {"moved away", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        sink.gone.clear();
        sink.deleted.clear();
        // Added afresh in each case and removed again at the end of the iteration.
        watcher->AddEntry(mapped);
        if (c.moved) {
            // The folder moves to another path under dir; its watch must not follow it there.
            ASSERT_EQ(::rename(mapped.c_str(), (dir / "Trash").c_str()), 0);
        } else {
            ASSERT_EQ(::rmdir(mapped.c_str()), 0);
        }
        ReadAll();
        // Reported once, under the path it was added with, and its watch is dropped.
        EXPECT_EQ(sink.gone, std::vector<std::string>{mapped});
        EXPECT_EQ(Watched(), 0);
        // Made again at the same path, the folder is watched afresh.
        watchtest::MakeDir(mapped);
        // Written before AddEntry, so the file is already listed when the new watch begins.
        veqtest::WriteFile(mapped + "/Invoice.PDF", "x");
        watcher->AddEntry(mapped);
        ReadAll();
        watchtest::Remove(mapped + "/Invoice.PDF");
        // In the moved case, a change inside the moved-away folder must not be reported; only the
        // deletion in the remade folder is expected.
        if (c.moved) veqtest::WriteFile(dir / "Trash/Old.PDF", "x"), watchtest::Remove(dir / "Trash/Old.PDF");
        ReadAll();
        EXPECT_EQ(sink.deleted, (std::vector<std::pair<std::string, std::string>>{{mapped, "Invoice.PDF"}}));
        watcher->RemoveEntry(mapped);
        if (c.moved) watchtest::Remove(dir / "Trash");
    }
}

// A folder that went is reported once: its end is not found again at each
// later check of the watched folders (each report sets its mapping waiting
// and wakes the connection round).
TEST_F(FolderWatcherTest, AWatchedFolderThatWentIsReportedOnceAndNotAtEachCheck) {
    const std::string pages = mapped + "/Photos";
    watchtest::MakeDir(pages);
    watcher->AddEntry(mapped);
    watcher->AddSubFolderEntry(pages);
    // The page folder goes first, because rmdir only removes an empty folder.
    ASSERT_EQ(::rmdir(pages.c_str()), 0);
    ASSERT_EQ(::rmdir(mapped.c_str()), 0);
    ReadAll();
    // Sorted, because the order of the two reports is not fixed.
    std::vector<std::string> once = sink.gone;
    std::sort(once.begin(), once.end());
    EXPECT_EQ(once, (std::vector<std::string>{mapped, pages}));
    // Turns of the read loop over more than two checks of the folders.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
    while (std::chrono::steady_clock::now() < until) {
        watcher->ReadEventsOnce(100);
        // OnReadTurn runs the periodic check of the watched folders; the loop gives it several
        // chances to report the same folders again.
        watcher->OnReadTurn();
    }
    // Still two: neither folder is reported again by a later check.
    EXPECT_EQ(sink.gone.size(), 2u);
    watcher->RemoveSubFolderEntry(pages);
}

TEST_F(FolderWatcherTest, CreatedFilesInMappedFoldersDoNothing) {
    watcher->AddEntry(mapped);
    veqtest::WriteFile(mapped + "/New.pdf", "x");
    ReadAll();
    EXPECT_EQ(sink.modified, 0);
    EXPECT_TRUE(sink.deleted.empty());
}

TEST_F(FolderWatcherTest, AFolderIsWatchedOnceHoweverItIsWritten) {
    // The same folder with a trailing slash and with a "." component is recognised as one. A
    // missing folder and the empty string add nothing.
    watcher->AddEntry(mapped);
    watcher->AddEntry(mapped + "/");
    watcher->AddEntry(dir.Path() + "/./Mapped Scans");
    watcher->AddEntry(dir / "Missing");
    watcher->AddEntry("");
    EXPECT_EQ(Watched(), 1);
    // None of the repeated adds logs that message, so repeats are caught before that point.
    EXPECT_EQ(watchtest::Occurrences(watchtest::LogText(), "already in watch list"), 0);

    // On a file system that tells letter case apart, another case is another folder.
    const std::string other = dir / "MAPPED SCANS";
    watchtest::MakeDir(other);
    watcher->AddEntry(other);
    EXPECT_EQ(Watched(), 2);
}

TEST_F(FolderWatcherTest, RemovingAFolderThatIsNotWatchedIsSilent) {
    // Neither an unwatched path nor the empty string logs "does not exist".
    watcher->RemoveEntry(mapped);
    watcher->RemoveEntry("");
    EXPECT_EQ(watchtest::LogText().find("does not exist"), std::string::npos);
}

TEST_F(FolderWatcherTest, AFolderIsForgottenWhetherOrNotItStillExists) {
    watcher->AddEntry(mapped);
    // The trailing-slash form removes the watch made without it.
    watcher->RemoveEntry(mapped + "/");
    EXPECT_EQ(Watched(), 0);

    watcher->AddEntry(mapped);
    ASSERT_EQ(rmdir(mapped.c_str()), 0);
    watcher->RemoveEntry(mapped);  // before the read loop has seen it go
    EXPECT_EQ(Watched(), 0);
}

// The folder's disappearance drops the watch but is never reported as a job deletion.
TEST_F(FolderWatcherTest, AMappedFolderMadeAgainIsWatchedAgain) {
    watcher->AddEntry(mapped);
    ASSERT_EQ(rmdir(mapped.c_str()), 0);
    ReadAll();
    EXPECT_EQ(Watched(), 0);
    EXPECT_TRUE(sink.deleted.empty()) << "a folder that goes is no job file";

    watchtest::MakeDir(mapped);
    veqtest::WriteFile(mapped + "/Scan.pdf", "x");
    watcher->AddEntry(mapped);
    watchtest::Remove(mapped + "/Scan.pdf");
    ReadAll();
    EXPECT_EQ(sink.deleted, (std::vector<std::pair<std::string, std::string>>{{mapped, "Scan.pdf"}}));
}

TEST_F(FolderWatcherTest, PageFoldersAreWatchedWhileListed) {
    const std::string pages = mapped + "/Scan";
    watchtest::MakeDir(pages);
    veqtest::WriteFile(pages + "/Scan_1.jpg", "x");
    veqtest::WriteFile(pages + "/Scan_2.jpg", "x");
    // The second add, in another path form, is the same entry, so the count stays at 1.
    watcher->AddSubFolderEntry(pages);
    watcher->AddSubFolderEntry(pages + "/");
    EXPECT_EQ(Watched(), 1);
    watchtest::Remove(pages + "/Scan_1.jpg");
    ReadAll();
    EXPECT_EQ(sink.deleted, (std::vector<std::pair<std::string, std::string>>{{pages, "Scan_1.jpg"}}));

    // Once unlisted, deletions in the folder are no longer reported; the count of deletions stays
    // at 1.
    watcher->RemoveSubFolderEntry(pages);
    EXPECT_EQ(Watched(), 0);
    watchtest::Remove(pages + "/Scan_2.jpg");
    ReadAll();
    EXPECT_EQ(sink.deleted.size(), 1u);
}

TEST_F(FolderWatcherTest, AWatchedFolderWhosePathNowLeadsElsewhereIsReportedGoneAndWatchedAfreshWhenAdded) {
    // No change inside the watched folder tells of these; the read loop's
    // check of the watched folders' identity does.
    const std::string parent = dir / "Parent", box = parent + "/Box";
    watchtest::MakeDir(parent);
    watchtest::MakeDir(box);
    const std::string first = dir / "First", second = dir / "Second", link = dir / "Link";
    watchtest::MakeDir(first);
    watchtest::MakeDir(second);
    // The link path is what gets watched; it leads to first until the second case points it at
    // second.
    ASSERT_EQ(::symlink(first.c_str(), link.c_str()), 0);
    const std::string pages = mapped + "/Photos";
    watchtest::MakeDir(pages);
    watcher->AddEntry(mapped);  // stays as it is: never reported
    watcher->AddEntry(box);
    watcher->AddEntry(link);
    watcher->AddSubFolderEntry(pages);
    ASSERT_EQ(Watched(), 4);

    // Each case changes what a watched path leads to without any change inside the folder that was
    // watched there.
    const struct {
        const char* how;
        std::string folder;
        std::function<void()> replace;
    } cases[] = {
        {"parent moved and the path made again", box,
         [&] {
             ASSERT_EQ(::rename(parent.c_str(), (dir / "Archive").c_str()), 0);
             watchtest::MakeDir(parent);
             watchtest::MakeDir(box);
         }},
        {"link pointed elsewhere", link,
         [&] {
             ASSERT_EQ(::unlink(link.c_str()), 0);
             ASSERT_EQ(::symlink(second.c_str(), link.c_str()), 0);
         }},
        {"page folder replaced", pages,
         [&] {
             ASSERT_EQ(::rename(pages.c_str(), (dir / "Old pages").c_str()), 0);
             watchtest::MakeDir(pages);
         }},
    };
    // Drops by one per case, from 4 to 3, 2 and then 1, leaving only the mapped folder.
    int watched = Watched();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        c.replace();
        ASSERT_TRUE(veqtest::WaitFor(
            [&] {
                // Only OnReadTurn is called here, not ReadEventsOnce, so the report must come from
                // the identity check.
                watcher->OnReadTurn();
                return !sink.gone.empty();
            },
            std::chrono::seconds(10)));
        EXPECT_EQ(sink.gone, std::vector<std::string>{c.folder});
        EXPECT_EQ(Watched(), --watched);
        sink.gone.clear();
    }

    // Added again, each is watched as the folder now at its path: a file
    // there (listed when its watch begins) deleted reaches the sink.
    for (const std::string& folder : {box, second, pages}) veqtest::WriteFile(folder + "/Scan.pdf", "x");
    watcher->AddEntry(box);
    watcher->AddEntry(link);
    watcher->AddSubFolderEntry(pages);
    EXPECT_EQ(Watched(), 4);
    for (const std::string& folder : {box, second, pages}) watchtest::Remove(folder + "/Scan.pdf");
    EXPECT_TRUE(veqtest::WaitFor(
        [&] {
            // Polls in turns until exactly three deletions arrive, or gives up after ten seconds.
            watcher->ReadEventsOnce(100);
            return sink.deleted.size() == 3;
        },
        std::chrono::seconds(10)));
    for (size_t i = 0; i < sink.deleted.size(); ++i) {
        // Each deletion must carry the identity of the folder now at its path, not that of the
        // folder it replaced.
        EXPECT_TRUE(FolderIdentity(wxString::FromUTF8(sink.deleted[i].first))->Matches(sink.identities[i]))
            << sink.deleted[i].first;
    }
    EXPECT_TRUE(sink.gone.empty());
}

TEST_F(FolderWatcherTest, TheCoreMayChangeWatchesUnderItsOwnLockWhileADeletionIsHandled) {
    veqtest::WriteFile(mapped + "/Scan.pdf", "x");
    watcher->AddEntry(mapped);
    const std::string other = dir / "Other";
    watchtest::MakeDir(other);

    // The core's server lock: the connection thread holds it while it adds a
    // folder, the deletion handler takes it on the read-loop thread.
    std::mutex coreLock;
    std::promise<void> handlerWaiting;
    // The handler signals that it has started, then blocks on the lock the main thread already
    // holds.
    sink.onDeleted = [&] {
        handlerWaiting.set_value();
        std::lock_guard<std::mutex> lock(coreLock);
    };
    // Taken before any deletion, as a thread adding a folder would hold it.
    std::unique_lock<std::mutex> connectionThread(coreLock);
    std::atomic<bool> handled{false};
    // The callbacks run on this thread; it reads until the main thread marks the deletion handled,
    // or for at most ten seconds.
    std::thread loop([&] {
        for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
             !handled && std::chrono::steady_clock::now() < end;)
            watcher->ReadEventsOnce(100);
    });
    watchtest::Remove(mapped + "/Scan.pdf");
    ASSERT_EQ(handlerWaiting.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // AddEntry from a third thread while a callback is blocked inside the read loop; it must
    // finish without waiting for that callback.
    auto added = std::async(std::launch::async, [&] { watcher->AddEntry(other); });
    const bool done = added.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!done) {
        ADD_FAILURE() << "the watcher and the core wait for each other";
        // Exits at once, because the blocked threads could never be joined and the test would
        // hang.
        std::_Exit(1);
    }
    // Releasing the lock lets the handler finish, and the flag then ends the read thread.
    connectionThread.unlock();
    handled = true;
    loop.join();
    // The mapped folder plus the one added during the callback.
    EXPECT_EQ(Watched(), 2);
}

TEST_F(FolderWatcherTest, WithoutASinkChangesAreDropped) {
    // The sink is detached before the watch starts; TearDown detaching it again changes nothing.
    watcher->SetSink(nullptr);
    watcher->AddEntry(serviceFolder);
    veqtest::WriteFile(Signal(serviceFolder), "");
    ReadAll();
    EXPECT_EQ(sink.modified, 0);
}

TEST_F(FolderWatcherTest, TenThousandFilesDeletedAtOnceAllReachTheCore) {
    constexpr int kFiles = 10000;
    for (int i = 0; i < kFiles; ++i) veqtest::WriteFile(mapped + "/Scan_" + std::to_string(i) + ".pdf", "");
    watcher->AddEntry(mapped);
    // Every removal happens before any read, so all ten thousand events wait in the system's queue
    // at once.
    for (int i = 0; i < kFiles; ++i) watchtest::Remove(mapped + "/Scan_" + std::to_string(i) + ".pdf");
    ReadAll();
    EXPECT_EQ(sink.deleted.size(), size_t(kFiles));
    // No overflow is reported, and every deletion arrives.
    EXPECT_TRUE(sink.lost.empty());
}

TEST_F(FolderWatcherTest, FilesMissingAfterChangesWereLostAreNoDeletions) {
    // More changes than the system queues while nobody reads: the two files
    // deleted among them are found missing, not seen deleted.
    int queued = 0;
    // Reads the Linux inotify queue limit; the test is skipped if it cannot be read or is too
    // large to overflow quickly.
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queued;
    if (queued <= 0 || queued > 100000) GTEST_SKIP() << "inotify queue of " << queued << " events";
    veqtest::WriteFile(mapped + "/Scan 1.pdf", "");
    veqtest::WriteFile(mapped + "/Scan 2.pdf", "");
    watcher->AddEntry(mapped);
    watchtest::Remove(mapped + "/Scan 1.pdf");
    watchtest::Remove(mapped + "/Scan 2.pdf");
    // Writes one more file than the limit after the two deletions, for example 16385 files for a
    // limit of 16384, so the queue overflows.
    for (int i = 0; i <= queued; ++i) veqtest::WriteFile(mapped + "/Churn_" + std::to_string(i), "");
    ReadAll();
    // After an overflow, the watcher reports ChangesLost for the folder instead of guessing which
    // files went; even the two real deletions are not reported.
    EXPECT_TRUE(sink.deleted.empty()) << sink.deleted.size() << " deletions reported";
    EXPECT_EQ(sink.lost, std::vector<std::string>{mapped});
    // Changes seen afterwards are reported again.
    watchtest::Remove(mapped + "/Churn_0");
    ReadAll();
    EXPECT_EQ(sink.deleted, (std::vector<std::pair<std::string, std::string>>{{mapped, "Churn_0"}}));
}

}  // namespace
