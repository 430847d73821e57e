// A paged job (JPEG, one file per page) whose name is held by a folder of the
// user's, with real processes: nothing is ever written into a folder the
// service did not make, the user's folder stays as it was, and the job
// arrives whole under its collision name. A page folder the service placed
// before its record knew it is taken back only when it holds the job's very
// pages. Judged by the files and by the controller's job list and calls.
#include "../support/ServiceTest.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>

namespace {

using veqtest::FileExists;
using veqtest::ReadFile;
using veqtest::WaitFor;

using dwtest::kArrival;

class PageFolders : public dwtest::ServiceTest {
protected:
    // A controller with an empty mailbox "Scans" mapped to a folder of the
    // test's own, served. Returns the folder.
    std::string StartMapped() {
        const Json::Value noJobs(Json::arrayValue);
        Start(dwtest::Fixture({{"Scans", {"", noJobs}}}));
        const std::string folder = Folder("mapped");
        Map("Scans", folder);
        EXPECT_TRUE(Arrived(folder, 0));
        return folder;
    }
    void AddPagedJob(int id, const std::string& name, int pages, const std::vector<std::string>& extra = {}) {
        std::vector<std::string> words{"add-job", "Scans", "id=" + std::to_string(id), "name=" + name,
                                       "formats=JPEG", "pages=" + std::to_string(pages)};
        words.insert(words.end(), extra.begin(), extra.end());
        sim->Ctl(words);
    }
    std::string PageBytes(int id, int page) {
        return dwtest::ControllerBytes(sim->Port(), "Scans", "", id, "JPEG", page);
    }
    std::string PagePath(const std::string& folder, const std::string& stem, int page) {
        return folder + "/" + stem + "/" + stem + "_" + std::to_string(page) + ".JPEG";
    }
    // Every page of job id in the page folder stem, with the controller's bytes.
    void ExpectWhole(const std::string& folder, const std::string& stem, int id, int pages) {
        std::vector<std::string> names;
        for (int page = 1; page <= pages; ++page) {
            names.push_back(stem + "_" + std::to_string(page) + ".JPEG");
            EXPECT_EQ(ReadFile(PagePath(folder, stem, page)), PageBytes(id, page)) << stem << " page " << page;
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(veqtest::FolderEntries(folder + "/" + stem), names) << Details(folder);
    }
    // What a folder holds: each name with its bytes.
    static std::map<std::string, std::string> Contents(const std::string& folder) {
        std::map<std::string, std::string> contents;
        for (const std::string& name : veqtest::FolderEntries(folder)) contents[name] = ReadFile(folder + "/" + name);
        return contents;
    }
    static ino_t Inode(const std::string& path) {
        struct stat st;
        return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    }
};

// Guards: a folder that is not the job's own is never written into (neither
// taken for its page folder nor filled page by page); the move of a built
// page folder never replaces an (empty) folder made meanwhile; a folder of
// the job's page names is the job's only with the job's very bytes.
TEST_F(PageFolders, AUsersFolderOfTheJobsNameStaysTheUsersAndTheJobArrivesWholeBesideIt) {
    const struct {
        const char* what;
        bool duringTheDownload;
        std::map<std::string, std::string> files;  // what the user's folder "Pre" holds
    } cases[] = {
        {"an empty folder made before the job", false, {}},
        {"a folder of the user's files", false, {{"notes.txt", "the user's notes"}}},
        {"a page-like file made before the job", false, {{"Pre_1.JPEG", "the user's picture"}}},
        {"every page name, with other bytes", false,
         {{"Pre_1.JPEG", "one"}, {"Pre_2.JPEG", "two"}, {"Pre_3.JPEG", "three"}}},
        {"an empty folder made during the download", true, {}},
        {"a page-like file made during the download", true, {{"Pre_1.JPEG", "the user's picture"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = StartMapped();
        const std::string users = folder + "/Pre";
        const auto plant = [&] {
            ASSERT_EQ(::mkdir(users.c_str(), 0755), 0) << Details(folder);
            for (const auto& [name, bytes] : c.files) veqtest::WriteFile(users + "/" + name, bytes);
        };
        if (c.duringTheDownload) {
            // Three pages of about 1 MB at 400 kB/s: the user's folder comes
            // once the build has its first page, seconds before it is whole.
            sim->Ctl({"slow-transfer", "5", "400000"});
            AddPagedJob(5, "Pre", 3, {"paddingBytesPerPage=1000000"});
            ASSERT_TRUE(WaitFor([&] { return FileExists(folder + "/.Pre.veqpart/Pre_1.JPEG"); }, kArrival))
                << Details(folder);
            plant();
            ASSERT_FALSE(FileExists(folder + "/.Pre.veqpart/Pre_3.JPEG")) << "the build ended before the folder came";
        } else {
            plant();
            AddPagedJob(5, "Pre", 3);
        }
        ASSERT_TRUE(Arrived(folder, {"Pre (5)/Pre (5)_3.JPEG"}));
        ASSERT_TRUE(CaughtUp("Scans", folder));
        ExpectWhole(folder, "Pre (5)", 5, 3);
        EXPECT_EQ(Contents(users), c.files) << Details(folder);
        EXPECT_EQ(veqtest::FolderEntries(folder), (std::vector<std::string>{"Pre", "Pre (5)"}))
            << Details(folder);
        EXPECT_TRUE(HasJob(5));
        EXPECT_EQ(JobsDeleted(), 0u);

        StopAll();
        veqtest::RunProgram({"/bin/rm", "-rf", folder});
    }
}

// Guard: what is left of a page folder whose job was deleted (the pages the
// user kept) is the user's; the next job of that name is not written into it.
TEST_F(PageFolders, APageFolderLeftAfterAPageWasDeletedStaysTheUsersAndTheNextJobOfItsNameArrivesBeside) {
    const std::string folder = StartMapped();
    AddPagedJob(700, "Scan", 3);
    ASSERT_TRUE(Arrived(folder, {"Scan/Scan_3.JPEG"}));
    // The page folder is watched from the moment the service has taken in its
    // arrival; a page deleted before that is not seen as a deletion.
    ASSERT_TRUE(CaughtUp("Scans", folder));
    ASSERT_EQ(::unlink(PagePath(folder, "Scan", 1).c_str()), 0);
    ASSERT_TRUE(WaitFor([&] { return !HasJob(700); }, kArrival)) << Details(folder);
    const std::map<std::string, std::string> kept = Contents(folder + "/Scan");
    ASSERT_EQ(kept.size(), 2u);

    AddPagedJob(701, "Scan", 3);
    ASSERT_TRUE(Arrived(folder, {"Scan (701)/Scan (701)_3.JPEG"}));
    ASSERT_TRUE(CaughtUp("Scans", folder));
    ExpectWhole(folder, "Scan (701)", 701, 3);
    EXPECT_EQ(Contents(folder + "/Scan"), kept) << Details(folder);
    EXPECT_EQ(JobsDeleted(), 1u);

    // The new page folder is job 701's own: a page deleted there deletes it,
    // and the user's pages stay.
    ASSERT_EQ(::unlink(PagePath(folder, "Scan (701)", 2).c_str()), 0);
    EXPECT_TRUE(WaitFor([&] { return !HasJob(701); }, kArrival)) << Details(folder);
    EXPECT_EQ(Contents(folder + "/Scan"), kept) << Details(folder);
}

// Guard: a page folder the record does not know is the job's only when every
// page there has the job's very bytes (as a single file with its bytes is).
TEST_F(PageFolders, APageFolderPlacedBeforeTheRecordKnewItIsTheJobsOnlyWithItsVeryPages) {
    const struct {
        const char* what;
        std::function<void(const std::string& pages)> change;  // done while the host is stopped
        bool taken;  // the folder is taken as the job's again
    } cases[] = {
        {"every page as placed", [](const std::string&) {}, true},
        {"a page changed by the user", [](const std::string& p) { veqtest::WriteFile(p + "/Pages_2.JPEG", "mine"); },
         false},
        {"a page deleted by the user", [](const std::string& p) { ::unlink((p + "/Pages_2.JPEG").c_str()); }, false},
        {"every page, and a file of the user's", [](const std::string& p) { veqtest::WriteFile(p + "/x.txt", "x"); },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = StartMapped();
        AddPagedJob(2, "Pages", 3);
        const std::string pages = folder + "/Pages";
        ASSERT_TRUE(Arrived(folder, {"Pages/Pages_3.JPEG"}));
        ASSERT_EQ(host->Stop(), 0);
        // The record lost (or one kept before it named jobs).
        ASSERT_EQ(::unlink((dwtest::ServiceFolder() + "/PlacedFiles-" + std::to_string(::geteuid()) + ".txt").c_str()),
                  0);
        c.change(pages);
        const std::map<std::string, std::string> before = Contents(pages);
        const ino_t inode = Inode(PagePath(folder, "Pages", 1));
        sim->Ctl({"clear-calls"});
        StartHost();
        if (c.taken) {
            // Fetched once to compare, and taken back untouched.
            ASSERT_TRUE(WaitFor([&] { return dwtest::Calls(*sim, "SCAN_getDataInMailbox") >= 3; }, kArrival))
                << Details(folder);
            ASSERT_TRUE(CaughtUp("Scans", folder));
            EXPECT_EQ(veqtest::FolderEntries(folder), std::vector<std::string>{"Pages"})
                << Details(folder);
            EXPECT_EQ(Inode(PagePath(folder, "Pages", 1)), inode);
            ExpectWhole(folder, "Pages", 2, 3);
            // It is the job's again: a page deleted there deletes the job.
            ASSERT_EQ(::unlink(PagePath(folder, "Pages", 2).c_str()), 0);
            EXPECT_TRUE(WaitFor([&] { return !HasJob(2); }, kArrival)) << Details(folder);
        } else {
            ASSERT_TRUE(Arrived(folder, {"Pages (2)/Pages (2)_3.JPEG"}));
            ASSERT_TRUE(CaughtUp("Scans", folder));
            ExpectWhole(folder, "Pages (2)", 2, 3);
            EXPECT_EQ(Contents(pages), before) << Details(folder);
            EXPECT_EQ(JobsDeleted(), 0u);
            EXPECT_TRUE(HasJob(2));
        }

        StopAll();
        veqtest::RunProgram({"/bin/rm", "-rf", folder});
    }
}

}  // namespace
