/*
 * Tests how PageFolderName::Choose picks the name for a job's page folder, and how ExactlyThePages
 * judges a folder's listing. Choose gets the candidate names in order, each as a Site saying what
 * is at the name: nothing, a folder or something else. A Site also says whether the folder is
 * recorded for this scan or another, whether it holds exactly the pages, and whether another job
 * has the name. Choose returns the stem to use, whether to fill that folder in place, and the
 * names passed over that may be earlier placements.
 */
#include "PageFolderName.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using PageFolderName::Choice;
using PageFolderName::Site;
using Entry = Site::Entry;
using Record = Site::Record;

// Builds a Site for one candidate name. The defaults give a site with no record, not known to hold
// exactly the pages, and not another job's name.
Site At(const char* stem, Entry entry, Record record = Record::None, bool exactPages = false,
        bool anotherJobsName = false) {
    Site site;
    site.stem = stem;
    site.entry = entry;
    site.record = record;
    site.holdsExactlyThePages = exactPages;
    site.anotherJobsName = anotherJobsName;
    return site;
}

// The four shapes the cases reuse: nothing at the name, an unrecorded folder, a folder recorded
// for this very scan, and an unrecorded folder whose contents are exactly the job's pages.
const Site kFree = At("Scan", Entry::Nothing);
const Site kUsersFolder = At("Scan", Entry::Folder);
const Site kOwnFolder = At("Scan", Entry::Folder, Record::PlacedForThisScan);
const Site kMayBeEarlier = At("Scan", Entry::Folder, Record::None, true);

// Takes a copy, so the same shape can be put at a later candidate name such as "Scan (7)".
Site Named(Site site, const char* stem) {
    site.stem = stem;
    return site;
}

// Example for "earlier placements are kept in order": "Scan" may be earlier and is noted, "Scan
// (7)" is a user's folder and is passed over, "Scan (7) (2)" is noted, and "Scan (7) (3)" is free,
// so it is chosen. An empty stem means no candidate could be used.
TEST(PageFolderNameTest, TheFirstNameNothingHoldsOrTheJobsOwnFolderIsTaken) {
    const struct {
        const char* what;
        std::vector<Site> sites;
        const char* stem;
        bool inPlace;
        std::vector<wxString> earlier;
    } cases[] = {
        {"nothing at the name", {kFree, Named(kFree, "Scan (7)")}, "Scan", false, {}},
        {"the job's own page folder gets its missing pages in place", {kOwnFolder}, "Scan", true, {}},
        {"a user's folder, empty or not, is never written into", {kUsersFolder, Named(kFree, "Scan (7)")},
         "Scan (7)", false, {}},
        {"another scan's page folder", {At("Scan", Entry::Folder, Record::PlacedForAnotherScan),
                                        Named(kFree, "Scan (7)")}, "Scan (7)", false, {}},
        {"a file or a link at the name", {At("Scan", Entry::Other), Named(kFree, "Scan (7)")}, "Scan (7)", false,
         {}},
        {"a name another job has, even while nothing is there",
         {At("Scan", Entry::Nothing, Record::None, false, true), Named(kFree, "Scan (7)")}, "Scan (7)", false, {}},
        {"another job's name holding this job's own folder",
         {At("Scan", Entry::Folder, Record::PlacedForThisScan, false, true), Named(kFree, "Scan (7)")}, "Scan (7)",
         false, {}},
        {"a folder of exactly the pages is built beside, then compared", {kMayBeEarlier, Named(kFree, "Scan (7)")},
         "Scan (7)", false, {"Scan"}},
        {"pages recorded for another scan are no earlier placement",
         {At("Scan", Entry::Folder, Record::PlacedForAnotherScan, true), Named(kFree, "Scan (7)")}, "Scan (7)",
         false, {}},
        {"a link is never an earlier placement", {At("Scan", Entry::Other, Record::None, true),
                                                  Named(kFree, "Scan (7)")}, "Scan (7)", false, {}},
        {"earlier placements are kept in order",
         {kMayBeEarlier, Named(kUsersFolder, "Scan (7)"), Named(kMayBeEarlier, "Scan (7) (2)"),
          Named(kFree, "Scan (7) (3)")},
         "Scan (7) (3)", false, {"Scan", "Scan (7) (2)"}},
        {"the own folder after an earlier-looking one", {kMayBeEarlier, Named(kOwnFolder, "Scan (7)")}, "Scan (7)",
         true, {}},
        {"every name taken", {kUsersFolder, Named(kMayBeEarlier, "Scan (7)")}, "", false, {}},
        {"no names", {}, "", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Choice choice = PageFolderName::Choose(c.sites);
        EXPECT_EQ(choice.stem, c.stem);
        EXPECT_EQ(choice.inPlace, c.inPlace);
        EXPECT_EQ(choice.earlier, c.earlier);
    }
}

// With file name "Pre", format "JPEG" and 3 pages, only the names Pre_1.JPEG to Pre_3.JPEG, in any
// order and with nothing else beside them, count as exact.
TEST(PageFolderNameTest, AFolderHoldsExactlyThePagesOnlyWithEveryPageAndNothingElse) {
    DROPWELL::stJobDetails job;
    job.fileName = "Pre";
    job.format = "JPEG";
    job.pages = 3;
    const struct {
        const char* what;
        std::vector<wxString> names;
        bool exact;
    } cases[] = {
        {"every page", {"Pre_2.JPEG", "Pre_1.JPEG", "Pre_3.JPEG"}, true},
        {"empty", {}, false},
        {"a page missing (one deleted)", {"Pre_1.JPEG", "Pre_3.JPEG"}, false},
        {"one page only", {"Pre_1.JPEG"}, false},
        {"a user's file beside the pages", {"Pre_1.JPEG", "Pre_2.JPEG", "Pre_3.JPEG", "notes.txt"}, false},
        {"a part file beside the pages", {"Pre_1.JPEG", "Pre_2.JPEG", "Pre_3.JPEG", ".Pre_3.JPEG.veqpart"}, false},
        {"a page the job does not have instead of one", {"Pre_1.JPEG", "Pre_2.JPEG", "Pre_4.JPEG"}, false},
        {"a page written with a leading zero", {"Pre_1.JPEG", "Pre_02.JPEG", "Pre_3.JPEG"}, false},
        {"another name's pages", {"Scan_1.JPEG", "Scan_2.JPEG", "Scan_3.JPEG"}, false},
        {"another extension", {"Pre_1.jpg", "Pre_2.jpg", "Pre_3.jpg"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PageFolderName::ExactlyThePages(job, c.names), c.exact);
    }
    // Even a job with no pages and an empty listing is not exact, so an empty folder never counts
    // as holding the pages.
    job.pages = 0;
    EXPECT_FALSE(PageFolderName::ExactlyThePages(job, {}));
}

}  // namespace
