// The removal of what was placed for a job deleted on its controller or gone
// from its mailbox: only the file, or the page folder with every page, placed
// for that very scan and unchanged since goes; anything else stays. A file
// missing with its folder is no success (it may come back with the folder).
#include "PlacedRemoval.h"

#include "JobPaths.h"
#include "CoreTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using coretest::Exists;
using coretest::Job;
using coretest::S;
using coretest::W;

class PlacedRemovalTest : public ::testing::Test {
public:  // the tables of cases reach the fixture
    // The removal is handed the fixture's record of placed paths and a callback that logs each
    // page folder it reports as no longer to be watched. Both members are declared before removal,
    // so they exist when it is constructed.
    PlacedRemovalTest() : removal(placed, [this](const wxString& pageFolder) { unwatched.push_back(S(pageFolder)); }) {}

    // A fresh mapped folder for each case.
    wxString Folder() {
        // The counter runs from 1, so each call gives a new folder under box, and no case of a
        // table meets the files of an earlier one.
        const wxString folder = W(box / ("case" + std::to_string(++cases)));
        ::mkdir(folder.utf8_str(), 0755);
        return folder;
    }
    void Place(const wxString& path, const PlacedJob& job) {
        // The bytes "scan" are what every placed file holds, so writing anything else later counts
        // as the user's change.
        veqtest::WriteFile(S(path), "scan");
        placed.Note(path, job);
    }
    // The job's page folder in folder with its pages placed.
    std::vector<wxString> PlacePages(const wxString& folder) {
        // The page folder takes the paged job's name, Photos, inside the given folder.
        const wxString pageFolder = folder + "/Photos";
        ::mkdir(pageFolder.utf8_str(), 0755);
        // The folder itself is recorded for the job before its pages, as the job's own page
        // folder.
        placed.Note(pageFolder, pagedOwner);
        // For the paged job of three pages this yields the three page paths the tables below
        // count.
        const std::vector<wxString> pages = PlacedRemoval::PagePaths(pageFolder, paged);
        for (const wxString& page : pages) Place(page, pagedOwner);
        return pages;
    }

    veqtest::TempDir box;
    int cases = 0;
    // single is a one-page PDF, and paged is a three-page JPEG job whose pages go into a folder.
    const DROPWELL::stJobDetails single = Job("Job", "PDF", 1), paged = Job("Photos", "JPEG", 3);
    const PlacedJob owner = PlacedJob::Of("127.0.0.1", "Scans", 10, single);
    // The two owners differ only in job id, 10 against 11, on the same controller and mailbox.
    const PlacedJob pagedOwner = PlacedJob::Of("127.0.0.1", "Scans", 11, paged);
    PlacedFiles placed;
    std::vector<std::string> unwatched;
    PlacedRemoval removal;
};

TEST_F(PlacedRemovalTest, OnlyTheFilePlacedForThisScanAndUnchangedGoes) {
    // The same job with its finish time a minute later stands for another scan of it. The table
    // below expects its file and record to stay.
    DROPWELL::stJobDetails later = single;
    later.finishTime += 60;
    // result is what RemoveFile returns, fileThere is whether the file is still at the path
    // afterwards, and recorded is whether a placement record is still kept for the path.
    const struct {
        const char* what;
        std::function<void(PlacedRemovalTest&, const wxString& path)> make;
        bool result;
        bool fileThere;
        bool recorded;
    } cases[] = {
        {"placed for this scan", [](auto& t, const wxString& p) { t.Place(p, t.owner); }, true, false, false},
        {"changed since it was placed",
         [](auto& t, const wxString& p) {
             t.Place(p, t.owner);
             // Overwriting after the record was noted leaves a file that differs from what was
             // placed. The removal still reports success, keeps the file and drops the record.
             veqtest::WriteFile(S(p), "the user's edit");
         },
         true, true, false},
        {"placed for another scan",
         [later](auto& t, const wxString& p) { t.Place(p, PlacedJob::Of("127.0.0.1", "Scans", 10, later)); }, true,
         true, true},
        {"the user's file at the job's name", [](auto&, const wxString& p) { veqtest::WriteFile(S(p), "mine"); },
         true, true, false},
        {"gone already, nothing recorded", [](auto&, const wxString&) {}, true, false, false},
        {"placed, gone already from its folder",
         [](auto& t, const wxString& p) {
             // Only the file goes: the record remains and the case folder stays, and this counts
             // as done.
             t.Place(p, t.owner);
             ::unlink(p.utf8_str());
         },
         true, false, false},
        {"placed, missing with its folder",
         [](auto& t, const wxString& p) {
             // Removing the case folder too turns the result into failure with the record kept, as
             // the file may come back with the folder.
             t.Place(p, t.owner);
             ::unlink(p.utf8_str());
             ::rmdir(p.BeforeLast('/').utf8_str());
         },
         false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case uses the same name in its own fresh folder.
        const wxString path = Folder() + "/Job.PDF";
        c.make(*this, path);
        EXPECT_EQ(removal.RemoveFile(path, owner), c.result);
        EXPECT_EQ(Exists(path), c.fileThere);
        EXPECT_EQ(placed.JobOf(path).has_value(), c.recorded);
    }
}

TEST_F(PlacedRemovalTest, APageFolderGoesOnlyWithEveryPageAsPlaced) {
    const struct {
        const char* what;
        std::function<void(PlacedRemovalTest&, const wxString& folder, const std::vector<wxString>& pages)> change;
        size_t pagesNamed;  // of the job's pages, as many as given
        bool result;
        bool folderThere;
        size_t pagesLeft;
    } cases[] = {
        {"every page as placed", [](auto&, const wxString&, const auto&) {}, 3, true, false, 0},
        {"a page changed", [](auto&, const wxString&, const auto& p) { veqtest::WriteFile(S(p[1]), "edit"); }, 3,
         true, true, 3},
        {"a page deleted", [](auto&, const wxString&, const auto& p) { ::unlink(p[2].utf8_str()); }, 3, true, true,
         2},
        {"fewer pages named than the job has", [](auto&, const wxString&, const auto&) {}, 2, true, true, 3},
        {"the page folder not placed for the job",
         [](auto& t, const wxString& f, const auto&) { t.placed.Forget(f + "/Photos"); }, 3, true, true, 3},
        {"a file of the user's in it",
         [](auto&, const wxString& f, const auto&) { veqtest::WriteFile(S(f + "/Photos/notes.txt"), "mine"); }, 3,
         true, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The callback only appends, so the log is emptied for each case.
        unwatched.clear();
        const wxString folder = Folder();
        std::vector<wxString> pages = PlacePages(folder);
        c.change(*this, folder, pages);
        // Shrinking the list drops pages from its end. With three named the list is whole, while
        // two leaves page three unnamed though it is still on disk.
        pages.resize(c.pagesNamed);
        EXPECT_EQ(removal.RemovePageFolder(folder + "/Photos", pagedOwner, pages), c.result);
        EXPECT_EQ(Exists(folder + "/Photos"), c.folderThere);
        size_t left = 0;
        // Pages are counted at every path the job has, not only at the ones named to the removal.
        for (const wxString& page : PlacedRemoval::PagePaths(folder + "/Photos", paged)) left += Exists(page);
        EXPECT_EQ(left, c.pagesLeft);
        // Per the table, the folder is reported once exactly when no page is left. This holds even
        // when the user's file keeps the folder itself in place.
        EXPECT_EQ(unwatched.size(), c.pagesLeft == 0 ? 1u : 0u);
    }
}

TEST_F(PlacedRemovalTest, AMissingPageFolderIsGoneOnlyWhileItsFolderIsThere) {
    const wxString folder = Folder();
    PlacePages(folder);
    // No folder named nowhere exists, so the page folder's parent is missing too, and that is no
    // success.
    EXPECT_FALSE(removal.RemovePageFolder(folder + "/nowhere/Photos", pagedOwner, {}));
    // Pages and folder are removed by hand while the folder's record stays. With the parent
    // present, the missing folder then counts as gone and its record is forgotten.
    for (const wxString& page : PlacedRemoval::PagePaths(folder + "/Photos", paged)) ::unlink(page.utf8_str());
    ::rmdir((folder + "/Photos").utf8_str());
    EXPECT_TRUE(removal.RemovePageFolder(folder + "/Photos", pagedOwner, {}));
    EXPECT_FALSE(placed.JobOf(folder + "/Photos").has_value());
}

TEST_F(PlacedRemovalTest, AJobGoneFromItsMailboxLosesItsFileOrPageFolder) {
    const wxString folder = Folder();
    Place(folder + "/Job.PDF", owner);
    PlacePages(folder);
    // The last field tells a file entry (false) from a page folder entry (true). The two calls
    // here take one of each.
    removal.RemoveJobGone(PlacedFiles::GoneJobEntry{folder + "/Job.PDF", owner, false});
    removal.RemoveJobGone(PlacedFiles::GoneJobEntry{folder + "/Photos", pagedOwner, true});
    EXPECT_FALSE(Exists(folder + "/Job.PDF"));
    EXPECT_FALSE(Exists(folder + "/Photos"));
}

}  // namespace
