// The placement of downloaded files: nothing at a name is replaced but what
// was placed for this very scan; a file with the scan's very bytes is the
// job's unless it is another scan's; a job whose name is taken takes its
// collision name; a page goes only into the job's own page folder; a job
// counts as placed only when all of it is; the sweep of an interrupted
// placement's leftovers removes only the service's own part files and builds,
// never the one under way.
#include "Placement.h"

#include "DropwellFileNames.h"
#include "JobPaths.h"
#include "CoreTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace {

using coretest::Exists;
using coretest::Job;
using coretest::S;
using coretest::W;

std::string Read(const wxString& path) {
    std::ifstream in(S(path), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The fixture logs every notice the placement gives to told and every collision stem it reports to
// renamedTo.
class PlacementTest : public ::testing::Test {
protected:
    PlacementTest() {
        PlacementWatch watch;
        // The notice of a name about to be written is logged first. Then the optional hook runs,
        // so a test can act while the placement is under way.
        watch.coming = [this](const wxString& in, const wxString& name) {
            told.push_back("coming " + S(name));
            if (whileComing) whileComing(in, name);
        };
        watch.settled = [this](const wxString&, const wxString& name, bool ok) {
            told.push_back((ok ? "placed " : "not placed ") + S(name));
        };
        watch.watchPageFolder = [this](const wxString& pageFolder) { told.push_back("watch " + S(pageFolder)); };
        Placement::Calls calls;
        calls.renamed = [this](const PlacedJob&, const wxString& stem) { renamedTo.push_back(S(stem)); };
        // Only the mailbox Scans is mapped, to the temporary folder with a trailing slash. Any
        // other mailbox has no folder, which IsWhole is tested against below.
        calls.mappedFolder = [this](const wxString&, const wxString& mailbox) -> std::optional<wxString> {
            if (mailbox != "Scans") return std::nullopt;
            return folder + "/";
        };
        // The placement is built only after every callback is set, and it shares the fixture's
        // record and deletion hold.
        placement = std::make_unique<Placement>(placed, hold, watch, calls);
    }
    wxString Staged(const std::string& bytes) {
        // The counter gives each staged copy its own name in the staging folder.
        const wxString path = W(staging / ("staged" + std::to_string(++staged)));
        veqtest::WriteFile(S(path), bytes);
        return path;
    }
    // A file at folder/name with bytes, recorded as placed for job (or not).
    void Put(const wxString& name, const std::string& bytes, const std::optional<PlacedJob>& job = std::nullopt) {
        veqtest::WriteFile(S(folder + "/" + name), bytes);
        if (job) placed.Note(folder + "/" + name, *job);
    }
    PlacedJob Owner(const DROPWELL::stJobDetails& job, int jobId = 10) const {
        // The default job id 10 matches the id the collision names are made from in the tests
        // below.
        return PlacedJob::Of("127.0.0.1", "Scans", jobId, job);
    }

    veqtest::TempDir box, staging;
    // box is declared before folder, so its path exists when folder is initialised.
    const wxString folder = W(box.Path());
    PlacedFiles placed;
    DeletionHold hold;
    std::unique_ptr<Placement> placement;
    std::vector<std::string> told;
    std::vector<std::string> renamedTo;
    std::function<void(const wxString&, const wxString&)> whileComing;
    int staged = 0;
};

TEST_F(PlacementTest, AFileIsPlacedOnlyWhereNothingElseIsReplaced) {
    const DROPWELL::stJobDetails job = Job("Job");
    const PlacedJob owner = Owner(job);
    DROPWELL::stJobDetails otherSize = job;
    // Another size stands for another scan of the job. Another finish time, an hour later, is by
    // the table still this job's when the bytes match.
    otherSize.size = 5;
    DROPWELL::stJobDetails otherTime = job;
    otherTime.finishTime += 3600;
    const struct {
        const char* what;
        std::string there;                  // empty: nothing at the name
        std::optional<PlacedJob> placedFor;  // what the record says of it
        bool placed;
        bool taken;
        std::string after;  // the bytes at the name afterwards
    } cases[] = {
        {"a free name", "", std::nullopt, true, false, "scan"},
        {"the user's file", "mine", std::nullopt, false, true, "mine"},
        {"the user's file with the scan's very bytes", "scan", std::nullopt, true, true, "scan"},
        {"placed for this very scan before", "old!", owner, true, true, "scan"},
        {"another scan's, with the same bytes", "scan", Owner(otherSize), false, true, "scan"},
        {"another job's, with the same bytes", "scan", Owner(job, 11), false, true, "scan"},
        {"this job's at another controller time, same bytes", "scan", Owner(otherTime), true, true, "scan"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink((folder + "/Job.PDF").utf8_str());
        told.clear();
        if (!c.there.empty()) Put("Job.PDF", c.there, c.placedFor);
        bool taken = false;
        wxString error;
        // The staged bytes are always "scan", which is what the cases with the scan's very bytes
        // compare against.
        EXPECT_EQ(placement->PlaceFile(Staged("scan"), folder, "Job.PDF", owner, taken, error), c.placed);
        EXPECT_EQ(taken, c.taken);
        EXPECT_EQ(Read(folder + "/Job.PDF"), c.after);
        // The record follows the result. A success leaves the name recorded for this owner, and a
        // failure does not, even where another scan's record is there.
        EXPECT_EQ(placed.IsPlacedFor(folder + "/Job.PDF", owner), c.placed);
        if (!c.placed) EXPECT_EQ(error, "the name is taken by another file");
        // Either way exactly two notices come, the coming one and then the settled one with its
        // outcome.
        EXPECT_EQ(told, (std::vector<std::string>{"coming Job.PDF", (c.placed ? "placed" : "not placed") +
                                                                        std::string(" Job.PDF")}));
        // The record is dropped so that the next case starts with none.
        placed.Forget(folder + "/Job.PDF");
    }
}

TEST_F(PlacementTest, AJobWhoseNameIsTakenTakesTheNextFreeName) {
    const DROPWELL::stJobDetails job = Job("Job");
    // The stems are tried in this order, the job's own first and its collision stem next. The last
    // case takes them all.
    const std::vector<wxString> stems = JobPaths::CandidateStems("Job", 10);
    const struct {
        const char* what;
        size_t namesTaken;
        bool placed;
    } cases[] = {
        {"its own name free", 0, true},
        {"its own name taken", 1, true},
        {"its own and its collision name taken", 2, true},
        {"every name taken", stems.size(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every name in the folder is cleared, so files of the user's from earlier cases do not
        // stay taken.
        for (const wxString& name : JobPaths::FolderNames(folder)) ::unlink((folder + "/" + name).utf8_str());
        renamedTo.clear();
        for (size_t n = 0; n < c.namesTaken; ++n) Put(DropwellFileNames::FileName(stems[n], "PDF"), "mine");
        const wxString staged = Staged("scan");
        wxString error;
        EXPECT_EQ(placement->PlaceJobFile(staged, folder, Owner(job), job, error), c.placed);
        // The staged copy is gone whether or not a name was found.
        EXPECT_FALSE(Exists(staged)) << "the staged file stays";
        if (c.placed) {
            // The file lands at the first stem not taken, for example stems[1] when only the own
            // name is taken.
            const wxString name = DropwellFileNames::FileName(stems[c.namesTaken], "PDF");
            EXPECT_EQ(Read(folder + "/" + name), "scan");
            // The renamed call comes once, with the stem used, and only when that stem is not the
            // job's own.
            EXPECT_EQ(renamedTo, c.namesTaken == 0 ? std::vector<std::string>{}
                                                   : std::vector<std::string>{S(stems[c.namesTaken])});
        } else {
            EXPECT_TRUE(renamedTo.empty());
        }
        // The user's files at the taken names keep their bytes.
        for (size_t n = 0; n < c.namesTaken; ++n) {
            EXPECT_EQ(Read(folder + "/" + DropwellFileNames::FileName(stems[n], "PDF")), "mine");
        }
    }
}

TEST_F(PlacementTest, AJobThatCannotBeWrittenTriesNoFurtherName) {
    const DROPWELL::stJobDetails job = Job("Job");
    wxString error;
    EXPECT_FALSE(placement->PlaceJobFile(Staged("scan"), folder + "/missing", Owner(job), job, error));
    EXPECT_TRUE(renamedTo.empty());
    // One coming and one settled notice mean a single name was tried and failed, without moving on
    // to the collision name.
    EXPECT_EQ(told.size(), 2u) << "one name tried";
}

TEST_F(PlacementTest, APageGoesInPlaceOnlyIntoTheJobsOwnPageFolder) {
    const DROPWELL::stJobDetails job = Job("Photos", "JPEG", 2);
    ASSERT_TRUE(JobPaths::IsPaged(job));
    const wxString pageFolder = folder + "/Photos";
    ::mkdir(pageFolder.utf8_str(), 0755);
    const wxString page = JobPaths::PageFileName(job, 2);
    // The unrecorded pass runs first, because the record noted in the second pass stays on for any
    // later pass.
    for (const bool own : {false, true}) {
        SCOPED_TRACE(own ? "the job's own" : "not recorded as the job's");
        if (own) placed.Note(pageFolder, Owner(job));
        wxString error;
        EXPECT_EQ(placement->PlacePageInPlace(Staged("page"), folder, "Photos", page, Owner(job), error), own);
        EXPECT_EQ(Exists(pageFolder + "/" + page), own);
        if (!own) EXPECT_EQ(error, "the page folder is not the job's own");
    }
}

TEST_F(PlacementTest, AJobIsPlacedWhenAllOfItIsAsPlacedForThisScan) {
    const DROPWELL::stJobDetails single = Job("Job"), paged = Job("Photos", "JPEG", 3);
    const wxString pageFolder = folder + "/Photos";
    ::mkdir(pageFolder.utf8_str(), 0755);
    // Each call notes the folder and writes pages 1 to count. Calling it with 3 after 2 rewrites
    // the first two pages and adds the third.
    const auto placePages = [&](int count) {
        placed.Note(pageFolder, Owner(paged));
        for (int page = 1; page <= count; ++page) {
            const wxString path = pageFolder + "/" + JobPaths::PageFileName(paged, page);
            veqtest::WriteFile(S(path), "page");
            placed.Note(path, Owner(paged));
        }
    };
    EXPECT_FALSE(placement->IsPlaced(folder, Owner(single), single)) << "nothing placed";
    Put("Job.PDF", "scan", Owner(single));
    EXPECT_TRUE(placement->IsPlaced(folder, Owner(single), single));
    // The same in the folder its mailbox is mapped to now.
    EXPECT_TRUE(placement->IsWhole(Owner(single), single));
    EXPECT_FALSE(placement->IsWhole(PlacedJob::Of("127.0.0.1", "Unmapped", 10, single), single));
    DROPWELL::stJobDetails later = single;
    later.finishTime += 60;
    EXPECT_FALSE(placement->IsPlaced(folder, Owner(later), later)) << "another scan of the job";
    placePages(2);
    EXPECT_FALSE(placement->IsPlaced(folder, Owner(paged), paged)) << "a page missing";
    placePages(3);
    EXPECT_TRUE(placement->IsPlaced(folder, Owner(paged), paged));
}

TEST_F(PlacementTest, TheSweepRemovesOnlyTheLeftoversOfTheServicesOwnPlacements) {
    const DROPWELL::stJobDetails single = Job("Job"), paged = Job("Photos", "JPEG", 2);
    // The map ties job ids to jobs, and the sweep derives each job's part and build names from it.
    const DROPWELL::JobMap jobs{{10, single}, {11, paged}};
    const wxString partOfJob = DropwellFileNames::PartFileName("Job.PDF");
    // The collision stem is made from job 10, the id the single job has in the map.
    const wxString partOfCollision = DropwellFileNames::PartFileName(DropwellFileNames::FileName(
        JobPaths::CollisionStem("Job", 10), "PDF"));
    // No job in the map is named Other, so its part file is not the service's.
    const wxString partOfNoJob = DropwellFileNames::PartFileName("Other.PDF");
    const wxString build = DropwellFileNames::PartFileName("Photos");
    const wxString buildWithMore = DropwellFileNames::PartFileName(JobPaths::CollisionStem("Photos", 11));
    Put(partOfJob, "part");
    Put(partOfCollision, "part");
    Put(partOfNoJob, "part");
    Put(".hidden", "mine");
    // A build's pages are named after the stem it is built for.
    const wxString page = JobPaths::PageFileName(paged, 1);
    // The page name for a collision build is made from the collision stem, as the build's pages
    // are named after it.
    DROPWELL::stJobDetails collided = paged;
    collided.fileName = JobPaths::CollisionStem("Photos", 11);
    const wxString collidedPage = JobPaths::PageFileName(collided, 1);
    ::mkdir((folder + "/" + build).utf8_str(), 0755);
    veqtest::WriteFile(S(folder + "/" + build + "/" + page), "page");
    ::mkdir((folder + "/" + buildWithMore).utf8_str(), 0755);
    veqtest::WriteFile(S(folder + "/" + buildWithMore + "/" + collidedPage), "page");
    veqtest::WriteFile(S(folder + "/" + buildWithMore + "/notes.txt"), "mine");
    // The mapped folder is given both as the folder swept and as the one the job names belong to.
    placement->RemoveLeftoverPartFiles(folder, folder, jobs);
    EXPECT_FALSE(Exists(folder + "/" + partOfJob));
    EXPECT_FALSE(Exists(folder + "/" + partOfCollision));
    EXPECT_TRUE(Exists(folder + "/" + partOfNoJob));
    EXPECT_TRUE(Exists(folder + "/.hidden"));
    // A build holding nothing but its pages goes whole.
    EXPECT_FALSE(Exists(folder + "/" + build));
    // A build holding a file of the user's stays, and only the page built for it is removed from
    // it.
    EXPECT_TRUE(Exists(folder + "/" + buildWithMore + "/notes.txt"));
    EXPECT_FALSE(Exists(folder + "/" + buildWithMore + "/" + collidedPage));
}

TEST_F(PlacementTest, TheSweepLeavesThePlacementAndTheBuildUnderWay) {
    const DROPWELL::stJobDetails single = Job("Job"), paged = Job("Photos", "JPEG", 2);
    const DROPWELL::JobMap jobs{{10, single}, {11, paged}};
    const wxString build = folder + "/" + DropwellFileNames::PartFileName("Photos");
    ::mkdir(build.utf8_str(), 0755);
    // Marking the build as under way keeps the sweeps below from taking it.
    placement->SetBuilding(build);
    const wxString part = folder + "/" + DropwellFileNames::PartFileName("Job.PDF");
    bool partStayed = false;
    // A reconciliation sweeps while the job's file is being written.
    whileComing = [&](const wxString&, const wxString&) {
        veqtest::WriteFile(S(part), "part");
        placement->RemoveLeftoverPartFiles(folder, folder, jobs);
        partStayed = Exists(part);
        ::unlink(part.utf8_str());
    };
    bool taken = false;
    wxString error;
    EXPECT_TRUE(placement->PlaceFile(Staged("scan"), folder, "Job.PDF", Owner(single), taken, error));
    EXPECT_TRUE(partStayed);
    EXPECT_TRUE(Exists(build));
    // Once over, both are leftovers.
    whileComing = nullptr;
    // An empty path ends the building mark. From here on the sweep treats both the part file and
    // the build as leftovers.
    placement->SetBuilding(wxString());
    veqtest::WriteFile(S(part), "part");
    placement->RemoveLeftoverPartFiles(folder, folder, jobs);
    EXPECT_FALSE(Exists(part));
    EXPECT_FALSE(Exists(build));
}

}  // namespace
