// Jobs fetched ahead of the download worker are still placed by it, one after
// the other in queue order, each through the checks of a job fetched then: a
// job whose bytes came while the user was deleting files in its folder is not
// placed before those deletions are decided. With real processes, judged by
// the folder's own events and the controller's job list and calls.
#include "../support/FolderEvents.h"
#include "../support/ServiceTest.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using veqtest::FileExists;
using veqtest::WaitFor;

constexpr auto kArrival = std::chrono::seconds(60);

// Files placed before the burst of deletions, the paged job that the worker
// fetches itself (slowly), and the jobs queued behind it.
constexpr int kOldJobs = 40;
constexpr int kPagedJob = 100;
const std::vector<int> kBehind = {101, 102, 103, 104};
// A deletion every kDeletionGap keeps the burst held (its quiet is longer)
// for about kOldJobs * kDeletionGap, well past the paged job's transfer.
constexpr auto kDeletionGap = 150ms;
constexpr int kPagedBytesPerSecond = 100000;
constexpr int kPagePadding = 100000;

std::string OldName(int id) {
    return "Old " + std::to_string(id);
}

std::string BehindName(int id) {
    return "Behind " + std::to_string(id);
}

class Placement : public dwtest::ServiceTest {
protected:
    void SetUp() override {
        Json::Value jobs(Json::arrayValue);
        for (int id = 1; id <= kOldJobs; ++id) jobs.append(dwtest::Job(id, OldName(id), {"PDF"}));
        Json::Value paged = dwtest::Job(kPagedJob, "Paged", {"JPEG"}, 2, "JPEG");
        paged["paddingBytesPerPage"] = kPagePadding;
        jobs.append(paged);
        for (int id : kBehind) jobs.append(dwtest::Job(id, BehindName(id), {"PDF"}));
        Start(dwtest::Fixture({{"Scans", {"", jobs}}}));
        folder = Folder("mapped");
    }

    std::string folder;
};

TEST_F(Placement, JobsFetchedAheadWaitForDeletionsHeldInTheirFolderAndArriveInQueueOrder) {
    dwtest::FolderEvents placed(folder, IN_MOVED_TO);
    ASSERT_TRUE(placed.Ok());
    sim->Ctl({"slow-transfer", std::to_string(kPagedJob), std::to_string(kPagedBytesPerSecond)});
    Map("Scans", folder);
    // The old files are there, and the first job behind the paged one was
    // fetched while the worker still fetches its pages (the controller serves
    // the calls of a connection in turn, so the others follow between pages).
    ASSERT_TRUE(WaitFor([&] {
        return FileExists(folder + "/" + OldName(kOldJobs) + ".PDF") &&
               dwtest::CallsWith(*sim, "SCAN_getDataInMailbox", "jobId", std::to_string(kBehind.front())) > 0;
    }, kArrival)) << Details(folder);
    ASSERT_FALSE(FileExists(folder + "/Paged")) << "the paged job's transfer ended too soon" << Details(folder);

    // The user deletes every old file, one after the other, for longer than
    // the paged job's transfer: the burst is held meanwhile, and the jobs
    // fetched ahead wait. Had one been placed during the burst, the folder
    // would hold nothing but files placed during it: a removal that failed,
    // whose deletions are dropped, so the old jobs would stay.
    for (int id = 1; id <= kOldJobs; ++id) {
        ASSERT_EQ(::unlink((folder + "/" + OldName(id) + ".PDF").c_str()), 0);
        std::this_thread::sleep_for(kDeletionGap);
    }
    EXPECT_TRUE(WaitFor([&] { return sim->JobIds("Scans").size() == 1 + kBehind.size(); }, kArrival))
        << Details(folder);

    // Then the paged job and the ones behind it arrive, in queue order.
    sim->Ctl({"slow-transfer", std::to_string(kPagedJob), "0"});
    ASSERT_TRUE(WaitFor([&] { return FileExists(folder + "/" + BehindName(kBehind.back()) + ".PDF"); }, kArrival))
        << Details(folder);
    std::vector<std::string> expected;
    for (int id = 1; id <= kOldJobs; ++id) expected.push_back(OldName(id) + ".PDF");
    expected.push_back("Paged");
    for (int id : kBehind) expected.push_back(BehindName(id) + ".PDF");
    EXPECT_EQ(placed.Names(), expected) << Details(folder);
}

}  // namespace
