#include "DeletionMatch.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

DROPWELL::stJobDetails Job(const char* name, const char* format, int pages = 1) {
    DROPWELL::stJobDetails job;
    job.fileName = name;
    job.format = format;
    job.pages = pages;
    job.size = 1000;
    job.finishTime = 1700000000;
    return job;
}

// Server 127.0.0.1 with mailbox A in /x/Scans, B in /x/Scans2, C nested in
// /x/Scans/Inner and D in /x/Scans too; jobs 1 and 4 of A are both named
// "Scan", 4 placed under its collision name.
class DeletionMatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        DROPWELL::stServerFolderMapDetails server;
        server.NameIP = "127.0.0.1";
        server.MappedFolders["A"].Folder = "/x/Scans";
        server.MappedFolders["A"].Password = "pa";
        server.MappedFolders["B"].Folder = "/x/Scans2/";
        server.MappedFolders["C"].Folder = "/x/Scans/Inner";
        server.MappedFolders["D"].Folder = "/x/Scans";
        servers.push_back(server);
        jobs["127.0.0.1"]["A"][1] = Job("Scan", "PDF");
        jobs["127.0.0.1"]["A"][2] = Job("Photos", "JPEG", 3);
        jobs["127.0.0.1"]["A"][3] = Job("Inner", "TIFF");
        jobs["127.0.0.1"]["A"][4] = Job("Scan (4)", "PDF");
        jobs["127.0.0.1"]["B"][10] = Job("Scan", "PDF");
        jobs["127.0.0.1"]["C"][20] = Job("Scan", "PDF");
        jobs["127.0.0.1"]["C"][21] = Job("One", "jpg", 1);
        jobs["127.0.0.1"]["D"][30] = Job("Scan", "PDF");
    }

    // The job the record names as placedFor, looked up for the deleted file.
    int Match(const char* directory, const char* name, const char* mailbox, int jobId) {
        const auto found = FindDeletedJob(servers, jobs, directory, name, PlacedFor(mailbox, jobId));
        return found ? found->jobId : -1;
    }
    PlacedJob PlacedFor(const char* mailbox, int jobId) {
        const auto& box = jobs["127.0.0.1"][mailbox];
        const auto job = box.find(jobId);
        return job == box.end() ? PlacedJob{"127.0.0.1", mailbox, jobId, 1000, 1, 1700000000}
                                : PlacedJob::Of("127.0.0.1", mailbox, jobId, job->second);
    }

    std::vector<DROPWELL::stServerFolderMapDetails> servers;
    DROPWELL::JobsDatabase jobs;
};

TEST_F(DeletionMatchTest, OnlyTheJobTheFileWasPlacedForMatchesAndOnlyAtItsOwnEntry) {
    const struct {
        const char* directory;
        const char* name;
        const char* mailbox;  // of the job the record names
        int placedFor;
        int job;
    } cases[] = {
        {"/x/Scans", "Scan.PDF", "A", 1, 1},           // the downloaded file
        {"/x/Scans/", "Scan.PDF", "A", 1, 1},          // a trailing separator on the event's folder
        {"/x/Scans", "Scan (4).PDF", "A", 4, 4},       // a job of the same name, under its collision name
        {"/x/Scans", "Scan.PDF", "A", 4, -1},          // another job's name: the record and the job disagree
        {"/x/Scans", "Scan.PDF", "D", 30, 30},         // a second mailbox mapped to the same folder
        {"/x/Scans", "Scan.txt", "A", 1, -1},          // the same stem, another extension
        {"/x/Scans", "Scan", "A", 1, -1},              // the stem alone
        {"/x/Scans", "scan.PDF", "A", 1, -1},          // names compare case-sensitively
        {"/x/Scans", "", "A", 1, -1},                  // no name
        {"/x/Scans", ".Scan.PDF.veqpart", "A", 1, -1}, // the service's own part file
        {"/x/Scans2", "Scan.PDF", "B", 10, 10},        // a folder whose name begins like another
        {"/x/Scans/Inner", "Scan.PDF", "C", 20, 20},   // the nested mapping's own job
        {"/x/Scans/Inner", "Inner.TIFF", "A", 3, -1},  // the outer job's name in the nested folder
        {"/x/Scans/Inner", "One.jpg", "C", 21, 21},    // a one-page JPEG is a plain file
        {"/x/Scans/Photos", "Photos_2.JPEG", "A", 2, 2},   // a page of the job's page folder
        {"/x/Scans/Photos", "Photos_3.JPEG", "A", 2, 2},   // its last page
        {"/x/Scans/Photos", "Photos_4.JPEG", "A", 2, -1},  // a page the job does not have
        {"/x/Scans/Photos", "Photos_0.JPEG", "A", 2, -1},
        {"/x/Scans/Photos", "Photos_02.JPEG", "A", 2, -1},
        {"/x/Scans/Photos", "Photos_.JPEG", "A", 2, -1},
        {"/x/Scans/Photos", "Photos_2x.JPEG", "A", 2, -1},
        {"/x/Scans/Photos", "Photos_99999999999.JPEG", "A", 2, -1},
        {"/x/Scans/Photos", "notes.txt", "A", 2, -1},      // a user's file in the page folder
        {"/x/Scans/Other", "Photos_2.JPEG", "A", 2, -1},   // a folder that is no page folder
        {"/x/Scans", "Photos", "A", 2, 2},                 // the page folder as a whole
        {"/x/Scans", "Photos.JPEG", "A", 2, -1},           // no such file for a paged job
        {"/y", "Scan.PDF", "A", 1, -1},
        {"/x/Scans", "Scan.PDF", "A", 99, -1},             // a job never listed
        {"/x/Scans", "Scan.PDF", "A", -1, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Match(c.directory, c.name, c.mailbox, c.placedFor), c.job)
            << c.directory << " " << c.name << " placed for " << c.mailbox << " " << c.placedFor;
    }
}

TEST_F(DeletionMatchTest, AnotherScanUnderTheSameIdIsNotTheFilesJob) {
    const std::function<void(PlacedJob&)> changes[] = {
        [](PlacedJob& j) { j.size = 1285; },
        [](PlacedJob& j) { j.pages = 2; },
        [](PlacedJob& j) { j.finishTime = 1; },
        [](PlacedJob& j) { j.server = "127.0.0.2"; },
        [](PlacedJob& j) { j.server.clear(); },  // an entry of before jobs were recorded
    };
    for (const auto& change : changes) {
        PlacedJob placedFor = PlacedFor("A", 1);
        change(placedFor);
        EXPECT_FALSE(FindDeletedJob(servers, jobs, "/x/Scans", "Scan.PDF", placedFor));
    }
    EXPECT_TRUE(FindDeletedJob(servers, jobs, "/x/Scans", "Scan.PDF", PlacedFor("A", 1)));
}

TEST_F(DeletionMatchTest, MatchCarriesWhatTheDeletionNeeds) {
    const auto found = FindDeletedJob(servers, jobs, "/x/Scans/Photos", "Photos_1.JPEG", PlacedFor("A", 2));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->serverName, "127.0.0.1");
    EXPECT_EQ(found->mailboxId, "A");
    EXPECT_EQ(found->password, "pa");
    EXPECT_EQ(found->folder, "/x/Scans");
    EXPECT_EQ(found->details.pages, 3);
}

TEST_F(DeletionMatchTest, UnmappedMailboxesAndUnknownServersNeverMatch) {
    servers[0].MappedFolders.erase("B");
    EXPECT_EQ(Match("/x/Scans2", "Scan.PDF", "B", 10), -1);
    jobs.erase("127.0.0.1");
    EXPECT_EQ(Match("/x/Scans", "Scan.PDF", "A", 1), -1);
}

TEST(DeletionMatchPages, AHostilePageCountIsNeverCountedUpTo) {
    DROPWELL::stJobDetails job;
    job.fileName = "Photos";
    job.format = "JPEG";
    job.pages = 2000000000;
    EXPECT_TRUE(IsJobEntry(job, "/x", "/x/Photos", "Photos_1999999999.JPEG"));
    EXPECT_FALSE(IsJobEntry(job, "/x", "/x/Photos", "Photos_2000000001.JPEG"));
}

}  // namespace
