// The decision on a file that vanished from a mapped folder: its job is
// deleted only while the folder is the very folder watched, nothing is back at
// the path and the record names the job; asked again right before the call.
#include "DeletionDecision.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

namespace {

wxString W(const std::string& path) { return wxString::FromUTF8(path); }

const PlacedJob kJob{"127.0.0.1", "Scans", 10, 4, 1, 1700000000};

// A mapped folder with one placed file that the user deleted.
class DeletionDecisionTest : public ::testing::Test {
protected:
    void SetUp() override { held = PlaceAndDelete(folder, file); }
    // A file placed for the job in a folder of its own, then deleted.
    HeldDeletion PlaceAndDelete(const std::string& ownFolder, const std::string& ownFile) {
        EXPECT_EQ(::mkdir(ownFolder.c_str(), 0755), 0);
        veqtest::WriteFile(ownFile, "scan");
        placed.Note(W(ownFile), kJob);
        const HeldDeletion deletion{W(ownFolder), "A.PDF", *FolderIdentity(W(ownFolder))};
        EXPECT_EQ(::unlink(ownFile.c_str()), 0);
        return deletion;
    }
    DeletionDecision Decision() {
        return DeletionDecision(placed, [](const PlacedJob& job, const wxString& directory, const wxString&) {
            DeletedJob found;
            found.serverName = job.server;
            found.mailboxId = job.mailbox;
            found.folder = directory;
            found.jobId = job.jobId;
            found.details.size = job.size;
            found.details.pages = job.pages;
            found.details.finishTime = job.finishTime;
            return std::optional<DeletedJob>(found);
        });
    }

    veqtest::TempDir box;
    std::string folder = box / "Scans";
    std::string file = folder + "/A.PDF";
    PlacedFiles placed;
    HeldDeletion held;
};

// What can happen between the deletion and the decision, or between the
// decision and the call; each but the first keeps the job.
const struct {
    const char* what;
    std::function<void(const std::string& box, const std::string& folder, const std::string& file)> act;
    bool deletes;
} kCases[] = {
    {"nothing: the user deleted the file", [](auto&, auto&, auto&) {}, true},
    {"the folder was removed as a whole",
     [](auto&, const std::string& folder, auto&) { ASSERT_EQ(::rmdir(folder.c_str()), 0); }, false},
    {"the folder was moved away and made again",
     [](const std::string& box, const std::string& folder, auto&) {
         ASSERT_EQ(::rename(folder.c_str(), (box + "/Away").c_str()), 0);
         ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
     },
     false},
    {"the folder was replaced by a link to another one",
     [](const std::string& box, const std::string& folder, auto&) {
         ASSERT_EQ(::rename(folder.c_str(), (box + "/Away").c_str()), 0);
         ASSERT_EQ(::mkdir((box + "/Other").c_str(), 0755), 0);
         ASSERT_EQ(::symlink((box + "/Other").c_str(), folder.c_str()), 0);
     },
     false},
    {"the file is back", [](auto&, auto&, const std::string& file) { veqtest::WriteFile(file, "scan"); }, false},
    {"a link is at its name",
     [](const std::string& box, auto&, const std::string& file) {
         ASSERT_EQ(::symlink((box + "/nowhere").c_str(), file.c_str()), 0);
     },
     false},
};

TEST_F(DeletionDecisionTest, TheJobIsDeletedOnlyWhileTheFolderIsTheSameAndNothingIsBack) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        veqtest::TempDir own;
        const std::string ownFolder = own / "Scans", ownFile = ownFolder + "/A.PDF";
        const HeldDeletion deletion = PlaceAndDelete(ownFolder, ownFile);
        c.act(own.Path(), ownFolder, ownFile);
        EXPECT_EQ(Decision().Decide(deletion).has_value(), c.deletes);
    }
}

TEST_F(DeletionDecisionTest, WhatHappensWhileTheCallWaitsIsSeenRightBeforeIt) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        veqtest::TempDir own;
        const std::string ownFolder = own / "Scans", ownFile = ownFolder + "/A.PDF";
        const HeldDeletion deletion = PlaceAndDelete(ownFolder, ownFile);
        const DeletionDecision decision = Decision();
        const std::optional<DeletedJob> job = decision.Decide(deletion);
        ASSERT_TRUE(job.has_value());
        c.act(own.Path(), ownFolder, ownFile);
        EXPECT_EQ(decision.Confirm(deletion, *job), c.deletes);
    }
}

TEST_F(DeletionDecisionTest, AFileTheRecordDoesNotGiveToAJobDeletesNone) {
    const HeldDeletion other{W(folder), "Other.PDF", held.identity};
    EXPECT_FALSE(Decision().Decide(other).has_value());
    placed.Forget(W(file));
    EXPECT_FALSE(Decision().Decide(held).has_value());
}

TEST_F(DeletionDecisionTest, AJobWhoseScanChangedSinceIsNotConfirmed) {
    const DeletionDecision decision = Decision();
    std::optional<DeletedJob> job = decision.Decide(held);
    ASSERT_TRUE(job.has_value());
    EXPECT_TRUE(decision.Confirm(held, *job));
    job->details.size = kJob.size + 1;  // the id given again to another scan
    EXPECT_FALSE(decision.Confirm(held, *job));
}

}  // namespace
