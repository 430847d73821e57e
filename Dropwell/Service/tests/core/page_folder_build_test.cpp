// A paged job's page folder: what each name holds, the build aside that no
// sweep removes while it runs, the move in whole that never replaces what is
// at the name and waits while the folder may not take it, the taking of a
// folder that holds this scan's very pages, and the end of a build that
// removes the job's pages only.
#include "PageFolderBuild.h"

#include "DropwellFileNames.h"
#include "JobPaths.h"
#include "CoreTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

using Site = PageFolderName::Site;
using coretest::Exists;
using coretest::S;
using coretest::W;

// A JPEG job with two pages unless told otherwise.
DROPWELL::stJobDetails Paged(const wxString& name, int pages = 2) { return coretest::Job(name, "JPEG", pages); }

// A Placement and a PageFolderBuild share one record of placed files, one deletion hold and one
// set of back-offs. The page folder watch records each watched path in watched, the mapped folder
// is always folder, and anotherJobsStem and mayGoIn are read at each call, so a test can change
// them between calls.
class PageFolderBuildTest : public ::testing::Test {
public:  // the tables of cases reach the fixture
    PageFolderBuildTest() {
        PlacementWatch watch;
        watch.coming = [](const wxString&, const wxString&) {};
        watch.settled = [](const wxString&, const wxString&, bool) {};
        watch.watchPageFolder = [this](const wxString& pageFolder) { watched.push_back(S(pageFolder)); };
        Placement::Calls placing;
        placing.renamed = [](const PlacedJob&, const wxString&) {};
        placing.mappedFolder = [this](const wxString&, const wxString&) -> std::optional<wxString> { return folder; };
        // The placement is made first, as the build is given a reference to it.
        placement = std::make_unique<Placement>(placed, hold, watch, placing);
        PageFolderBuild::Calls calls;
        calls.anotherJobsName = [this](const PlacedJob&, const wxString& stem) { return stem == anotherJobsStem; };
        calls.mayGoIn = [this](const wxString&, const PlacedJob&, std::uint64_t) { return mayGoIn; };
        build = std::make_unique<PageFolderBuild>(*placement, placed, hold, backOffs, watch, calls);
    }
    // A folder named stem in the mapped folder with the job's pages (as many
    // as given, of those bytes).
    wxString Pages(const wxString& at, const wxString& stem, int count, const std::string& bytes = "page") {
        ::mkdir(at.utf8_str(), 0755);
        DROPWELL::stJobDetails named = job;
        named.fileName = stem;
        for (int page = 1; page <= count; ++page) {
            veqtest::WriteFile(S(at + "/" + JobPaths::PageFileName(named, page)), bytes);
        }
        return at;
    }
    // True only when each of the job's pages under folder/stem is recorded as placed for owner.
    bool PagesRecorded(const wxString& stem) const {
        DROPWELL::stJobDetails named = job;
        named.fileName = stem;
        for (int page = 1; page <= job.pages; ++page) {
            if (!placed.IsPlacedFor(folder + "/" + stem + "/" + JobPaths::PageFileName(named, page), owner)) {
                return false;
            }
        }
        return true;
    }

    veqtest::TempDir box;
    const wxString folder = W(box.Path());
    const DROPWELL::stJobDetails job = Paged("Photos");
    const PlacedJob owner = PlacedJob::Of("127.0.0.1", "Scans", 10, job);
    // Where the page folder of Photos is built before it moves in.
    const wxString building = folder + "/" + DropwellFileNames::PartFileName("Photos");
    PlacedFiles placed;
    DeletionHold hold;
    // Every mailbox maps to folder, so a change in folder can end a placement wait.
    JobBackOffs backOffs{[this](const wxString&, const wxString&) { return folder; }};
    std::unique_ptr<Placement> placement;
    std::unique_ptr<PageFolderBuild> build;
    std::vector<std::string> watched;
    wxString anotherJobsStem;
    bool mayGoIn = true;
};

TEST_F(PageFolderBuildTest, WhatANameHolds) {
    // The same server, mailbox and job id as owner, but with 3 pages, which counts as another
    // scan.
    const PlacedJob otherScan = PlacedJob::Of("127.0.0.1", "Scans", 10, Paged("Photos", 3));
    const struct {
        const char* what;
        std::function<void(PageFolderBuildTest&, const wxString& path)> make;
        Site::Entry entry;
        Site::Record record;
        bool holdsExactlyThePages;
    } cases[] = {
        {"nothing", [](auto&, const wxString&) {}, Site::Entry::Nothing, Site::Record::None, false},
        {"a file", [](auto&, const wxString& p) { veqtest::WriteFile(S(p), "x"); }, Site::Entry::Other,
         Site::Record::None, false},
        {"an empty folder", [](auto&, const wxString& p) { ::mkdir(p.utf8_str(), 0755); }, Site::Entry::Folder,
         Site::Record::None, false},
        {"a folder with the job's very pages", [](auto& t, const wxString& p) { t.Pages(p, "Photos", 2); },
         Site::Entry::Folder, Site::Record::None, true},
        {"a folder with a page missing", [](auto& t, const wxString& p) { t.Pages(p, "Photos", 1); },
         Site::Entry::Folder, Site::Record::None, false},
        {"a folder with the pages and more",
         [](auto& t, const wxString& p) {
             t.Pages(p, "Photos", 2);
             veqtest::WriteFile(S(p + "/notes.txt"), "mine");
         },
         Site::Entry::Folder, Site::Record::None, false},
        {"a folder with the pages, one placed for another scan",
         [otherScan](auto& t, const wxString& p) {
             t.Pages(p, "Photos", 2);
             t.placed.Note(p + "/" + JobPaths::PageFileName(t.job, 2), otherScan);
         },
         Site::Entry::Folder, Site::Record::None, false},
        {"the job's page folder placed for this scan",
         [](auto& t, const wxString& p) {
             t.Pages(p, "Photos", 2);
             t.placed.Note(p, t.owner);
         },
         Site::Entry::Folder, Site::Record::PlacedForThisScan, false},
        {"a page folder placed for another scan",
         [otherScan](auto& t, const wxString& p) {
             t.Pages(p, "Photos", 2);
             t.placed.Note(p, otherScan);
         },
         Site::Entry::Folder, Site::Record::PlacedForAnotherScan, false},
    };
    // Each case works in its own caseN folder, so earlier cases leave nothing at its name.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const wxString at = W(box / ("case" + std::to_string(++n)));
        ::mkdir(at.utf8_str(), 0755);
        c.make(*this, at + "/Photos");
        const Site site = build->Site(at, "Photos", owner, job);
        EXPECT_EQ(site.stem, "Photos");
        EXPECT_EQ(site.entry, c.entry);
        EXPECT_EQ(site.record, c.record);
        EXPECT_EQ(site.holdsExactlyThePages, c.holdsExactlyThePages);
        // anotherJobsStem is empty during the loop, so no name belongs to another job until it is
        // set just below.
        EXPECT_FALSE(site.anotherJobsName);
    }
    anotherJobsStem = "Photos";
    EXPECT_TRUE(build->Site(folder, "Photos", owner, job).anotherJobsName);
}

TEST_F(PageFolderBuildTest, ABuildUnderWayOutlastsTheSweepAndItsEndRemovesOnlyTheJobsPages) {
    // A build that could not begin (something at its name) is no build under
    // way: what is there, an interrupted build's pages, is swept.
    Pages(building, "Photos", 1);
    // Pages already at the build's name make Begin fail, so no build is under way.
    EXPECT_FALSE(build->Begin(building));
    placement->RemoveLeftoverPartFiles(folder, folder, {{10, job}});
    EXPECT_FALSE(Exists(building));
    // The sweep has freed the name, so the build can begin; pages put there now are a build under
    // way.
    ASSERT_TRUE(build->Begin(building));
    Pages(building, "Photos", 1);
    placement->RemoveLeftoverPartFiles(folder, folder, {{10, job}});
    EXPECT_TRUE(Exists(building)) << "removed while it was being built";
    // End removes the build, since it holds only the job's pages.
    build->End(building, job, "Photos");
    EXPECT_FALSE(Exists(building));
    // Once over, a build left at that name (an interrupted one's) is swept.
    Pages(building, "Photos", 1);
    placement->RemoveLeftoverPartFiles(folder, folder, {{10, job}});
    EXPECT_FALSE(Exists(building));
    // A build the user put a file into stays, without the job's pages.
    Pages(building, "Photos", 2);
    veqtest::WriteFile(S(building + "/notes.txt"), "mine");
    build->End(building, job, "Photos");
    EXPECT_TRUE(Exists(building + "/notes.txt"));
    // End removes only the job's pages, so a folder holding the user's file stays.
    EXPECT_FALSE(Exists(building + "/" + JobPaths::PageFileName(job, 1)));
}

TEST_F(PageFolderBuildTest, AWholePageFolderMovesInOnlyWhereItMayAndNothingIsThere) {
    const struct {
        const char* what;
        bool mayGoIn;
        bool nameTaken;  // a folder of the user's made at the name meanwhile
        bool movedIn;
    } cases[] = {
        {"free name", true, false, true},
        {"the folder may not take it now", false, false, false},
        {"an empty folder at the name", true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        watched.clear();
        mayGoIn = c.mayGoIn;
        // Clears what an earlier case moved in: an empty folder goes at once, otherwise its files
        // are unlinked and the folder removed.
        const wxString pageFolder = folder + "/Photos";
        ::rmdir(pageFolder.utf8_str());
        for (const wxString& name : JobPaths::FolderNames(pageFolder)) ::unlink((pageFolder + "/" + name).utf8_str());
        ::rmdir(pageFolder.utf8_str());
        if (c.nameTaken) ::mkdir(pageFolder.utf8_str(), 0755);
        // Ends any wait left by an earlier case, so the wait checked below comes from this case
        // only.
        backOffs.Succeeded(owner.server, owner.mailbox, owner.jobId);
        ASSERT_TRUE(build->Begin(building));
        Pages(building, "Photos", 2);
        // The build moves in only when the folder may take it and nothing is at Photos.
        EXPECT_EQ(build->MoveIn(building, folder, "Photos", owner, job, 0), c.movedIn);
        EXPECT_EQ(Exists(pageFolder + "/" + JobPaths::PageFileName(job, 1)), c.movedIn);
        EXPECT_EQ(PagesRecorded("Photos"), c.movedIn);
        // Only a page folder that moved in is watched.
        EXPECT_EQ(watched, c.movedIn ? std::vector<std::string>{S(pageFolder)} : std::vector<std::string>{});
        // A name taken meanwhile is a failed placement: the job waits.
        EXPECT_EQ(backOffs.Until(owner.server, owner.mailbox, owner.jobId).has_value(), c.nameTaken);
        // The build is ended in every case, whether it moved in or not.
        build->End(building, job, "Photos");
        EXPECT_FALSE(Exists(building));
    }
}

TEST_F(PageFolderBuildTest, AFolderWithTheBuiltPagesBytesIsTakenAsTheJobs) {
    ASSERT_TRUE(build->Begin(building));
    Pages(building, "Photos", 2, "page");
    // same and other are both candidate names for the job; only same will hold pages with the
    // built bytes.
    const wxString same = JobPaths::CollisionStem("Photos", 10), other = same + " (2)";
    Pages(folder + "/" + other, other, 2, "else");
    Pages(folder + "/" + same, same, 2, "page");
    // Of the candidates, the one whose pages match the built pages is returned, and an empty name
    // when none does.
    EXPECT_EQ(build->EarlierWithTheBuiltPages(folder, {other, same}, building, "Photos", owner, job), same);
    EXPECT_EQ(build->EarlierWithTheBuiltPages(folder, {other}, building, "Photos", owner, job), "");
    mayGoIn = false;
    // While the folder may not take it, the earlier folder is not taken and none of its pages are
    // recorded.
    EXPECT_FALSE(build->TakeEarlier(folder, same, owner, job, 0));
    EXPECT_FALSE(PagesRecorded(same));
    mayGoIn = true;
    EXPECT_TRUE(build->TakeEarlier(folder, same, owner, job, 0));
    EXPECT_TRUE(PagesRecorded(same));
    // Only the successful take watched a page folder.
    EXPECT_EQ(watched, std::vector<std::string>{S(folder + "/" + same)});
}

}  // namespace
