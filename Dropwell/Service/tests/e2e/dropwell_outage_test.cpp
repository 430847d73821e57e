// The folder and the mailbox agree again after an outage, with real processes:
// a job deleted on the controller while the service was stopped, killed,
// paused or cut off loses its file once the service is back (a file the user
// changed stays); a "deleted" report that could not be looked up is decided by
// a later listing; a deletion the user made while the controller could not be
// reached waits and is sent once it is back, unless the file came back
// meanwhile; and a burst is decided while a transfer holds its controller's
// connection. Judged by the files and the controllers' job lists and calls.
#include "../support/ServiceTest.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using veqtest::FileExists;
using veqtest::ReadFile;
using veqtest::WaitFor;

using dwtest::kArrival;
// A controller back after an outage is connected within its longest wait
// between connects (16 s), listed, and then sent what waited.
constexpr auto kBack = std::chrono::seconds(60);

std::string JobName(int id) {
    char name[16];
    std::snprintf(name, sizeof name, "Job%04d", id);
    return name;
}

// The results of the calls of function the controller took, in order.
std::vector<int> Results(dwtest::SimulatorProcess& sim, const std::string& function) {
    std::vector<int> results;
    const Json::Value answer = sim.Ctl({"calls", function});
    for (const Json::Value& call : answer["calls"]) results.push_back(call["result"].asInt());
    return results;
}

size_t Count(const std::vector<int>& results, int result) {
    return static_cast<size_t>(std::count(results.begin(), results.end(), result));
}

bool LogHas(const std::string& text) {
    return dwtest::ServiceLog().find(text) != std::string::npos;
}

class Outage : public dwtest::ServiceTest {
protected:
    // Jobs 1..count, each a PDF named JobNNNN, in mailbox Scans mapped to folder.
    void Start(int count) {
        Json::Value jobs(Json::arrayValue);
        for (int id = 1; id <= count; ++id) jobs.append(dwtest::Job(id, JobName(id), {"PDF"}));
        ServiceTest::Start(dwtest::Fixture({{"Scans", {"", jobs}}}));
        folder = Folder("mapped");
        Map("Scans", folder);
        ASSERT_TRUE(Arrived(folder, static_cast<size_t>(count)));
    }
    // Killed once its record of placed files names every file placed (a
    // kill loses what the record has not taken yet: such files are no
    // longer known as the service's).
    void KillHost() {
        const auto recorded = [&] {
            std::string record;
            for (const auto& name : veqtest::FolderEntries(dwtest::ServiceFolder())) {
                if (name.rfind("PlacedFiles", 0) == 0) record += ReadFile(dwtest::ServiceFolder() + "/" + name);
            }
            for (const auto& name : veqtest::FolderEntries(folder)) {
                if (record.find(name) == std::string::npos) return false;
            }
            return true;
        };
        ASSERT_TRUE(WaitFor(recorded, kArrival)) << Details(folder);
        host->Raw().Signal(SIGKILL);
        int status = 0;
        ASSERT_TRUE(host->Raw().Wait(std::chrono::seconds(10), status));
    }
    std::string File(int id) { return folder + "/" + JobName(id) + ".PDF"; }
    // The controller closes every connection and refuses new ones, and the
    // service has seen its connection go (the folder shows the warning).
    void CutTheControllerOff() {
        sim->Ctl({"inject", "INIT_connectUTF8", "-2", "100000"});
        sim->Ctl({"drop-connections"});
        ASSERT_TRUE(WaitFor([&] { return dwtest::HasWarningIcon(folder); }, kArrival)) << Details(folder);
    }
    void LetTheControllerBeReached() { sim->Ctl({"inject", "INIT_connectUTF8", "0", "0"}); }
    // The deletion of the job's file was decided (while its controller may
    // be out of reach).
    void WaitForTheDecision(int id) {
        const std::string decided = "Job " + std::to_string(id) + " of mailbox Scans is to be deleted";
        ASSERT_TRUE(WaitFor([&] { return LogHas(decided); }, kArrival)) << Details(folder);
    }

    std::string folder;
};

// ---- A job gone while the service was away --------------------------------------------------

class JobGoneWhileAway;

struct AwayCase {
    const char* name;
    // Job 3 is deleted on the controller while the service does not follow
    // it; the service is then back.
    std::function<void(JobGoneWhileAway&)> away;
    std::chrono::seconds back;
};

class JobGoneWhileAway : public Outage, public ::testing::WithParamInterface<AwayCase> {
public:
    void DeleteJob3() { sim->Ctl({"delete-job", "3"}); }
    void StopHost() { ASSERT_EQ(host->Stop(), 0); }
    using Outage::CutTheControllerOff;
    using Outage::KillHost;
    using Outage::LetTheControllerBeReached;
    using Outage::StartHost;
    void Pause() {
        host->Raw().Signal(SIGUSR1);
        // The deletion's event reaches a paused service, which drops it.
        DeleteJob3();
        ASSERT_TRUE(WaitFor([&] { return LogHas("Job Event received but folder mapping is either paused"); }, kArrival))
            << Details(folder);
        host->Raw().Signal(SIGUSR2);
    }
};

TEST_P(JobGoneWhileAway, LosesItsFileAndTheOthersStay) {
    // Guard: the reconciliation removes what was placed for jobs gone from
    // the listing, also those this run never knew.
    ASSERT_NO_FATAL_FAILURE(Start(5));
    ASSERT_NO_FATAL_FAILURE(GetParam().away(*this));
    ASSERT_TRUE(WaitFor([&] { return !FileExists(File(3)); }, GetParam().back)) << Details(folder);
    ASSERT_TRUE(CaughtUp("Scans", folder));
    EXPECT_EQ(veqtest::FolderEntries(folder),
              (std::vector<std::string>{"Job0001.PDF", "Job0002.PDF", "Job0004.PDF", "Job0005.PDF"}))
        << Details(folder);
    EXPECT_EQ(JobsDeleted(), 0u);
    for (int id : {1, 2, 4, 5}) EXPECT_TRUE(HasJob(id)) << id;
}

INSTANTIATE_TEST_SUITE_P(
    Outage, JobGoneWhileAway,
    ::testing::Values(
        AwayCase{"StoppedWithSigterm",
                 [](JobGoneWhileAway& self) {
                     self.StopHost();
                     self.DeleteJob3();
                     self.StartHost();
                 },
                 kArrival},
        AwayCase{"KilledWithSigkill",
                 [](JobGoneWhileAway& self) {
                     self.KillHost();
                     self.DeleteJob3();
                     self.StartHost();
                 },
                 kArrival},
        AwayCase{"DeletedAsTheHostStarts",
                 [](JobGoneWhileAway& self) {
                     self.StopHost();
                     self.StartHost();
                     self.DeleteJob3();
                 },
                 kArrival},
        AwayCase{"Paused", [](JobGoneWhileAway& self) { self.Pause(); }, kArrival},
        AwayCase{"ControllerCutOff",
                 [](JobGoneWhileAway& self) {
                     self.CutTheControllerOff();
                     self.DeleteJob3();
                     self.LetTheControllerBeReached();
                 },
                 kBack}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Outage, AFileTheUserChangedStaysWhenItsJobWentWhileTheServiceWasStopped) {
    // Guard: only what is still as placed is removed.
    ASSERT_NO_FATAL_FAILURE(Start(5));
    ASSERT_EQ(host->Stop(), 0);
    veqtest::WriteFile(File(3), "the user's notes");
    sim->Ctl({"delete-job", "3"});
    sim->Ctl({"delete-job", "4"});
    StartHost();
    // Job 4's file goes in the same look at the folder as job 3's.
    ASSERT_TRUE(WaitFor([&] { return !FileExists(File(4)); }, kArrival)) << Details(folder);
    ASSERT_TRUE(CaughtUp("Scans", folder));
    EXPECT_EQ(ReadFile(File(3)), "the user's notes");
}

// ---- A "deleted" report that could not be looked up -----------------------------------------

TEST_F(Outage, AReportedDeletionThatCouldNotBeLookedUpIsDecidedByALaterListing) {
    // Guard: the mailbox is listed again when the look-up fails.
    ASSERT_NO_FATAL_FAILURE(Start(5));
    sim->Ctl({"inject", "SCAN_isJobInMailbox", "-11", "100000"});
    sim->Ctl({"inject", "SCAN_getJobListInMailbox", "-11", "1"});
    sim->Ctl({"clear-calls"});
    sim->Ctl({"delete-job", "3"});
    // The listing after the failed look-up fails too: the file stays.
    ASSERT_TRUE(WaitFor([&] { return Count(Results(*sim, "SCAN_getJobListInMailbox"), -11) == 1; }, kArrival))
        << Details(folder);
    EXPECT_TRUE(FileExists(File(3)));
    // The next listing (after its wait) says the job is gone.
    ASSERT_TRUE(WaitFor([&] { return !FileExists(File(3)); }, kArrival)) << Details(folder);
    EXPECT_GE(Count(Results(*sim, "SCAN_getJobListInMailbox"), 0), 1u);
    EXPECT_EQ(veqtest::FolderEntries(folder),
              (std::vector<std::string>{"Job0001.PDF", "Job0002.PDF", "Job0004.PDF", "Job0005.PDF"}));
}

TEST_F(Outage, AReportedDeletionOfAJobStillListedThatCouldNotBeLookedUpKeepsItsFile) {
    ASSERT_NO_FATAL_FAILURE(Start(3));
    sim->Ctl({"inject", "SCAN_isJobInMailbox", "-11", "100000"});
    sim->Ctl({"clear-calls"});
    sim->Ctl({"scan-event", "1", "3"});
    ASSERT_TRUE(WaitFor([&] { return Count(Results(*sim, "SCAN_getJobListInMailbox"), 0) >= 1; }, kArrival))
        << Details(folder);
    // A later listing by the same thread: the one before it was acted on.
    host->Raw().Signal(SIGUSR1);
    host->Raw().Signal(SIGUSR2);
    ASSERT_TRUE(WaitFor([&] { return Count(Results(*sim, "SCAN_getJobListInMailbox"), 0) >= 2; }, kArrival))
        << Details(folder);
    EXPECT_TRUE(FileExists(File(3))) << Details(folder);
    EXPECT_TRUE(HasJob(3));
}

// ---- A deletion made while the controller cannot be reached ---------------------------------

TEST_F(Outage, ADeletionMadeWhileTheControllerCannotBeReachedIsSentOnceItIsBack) {
    // Guards: the decided deletion waits for a connection, keeps its job from
    // being fetched again, and is tried again after a failed call.
    ASSERT_NO_FATAL_FAILURE(Start(3));
    ASSERT_NO_FATAL_FAILURE(CutTheControllerOff());
    // Its first calls fail once the controller is back.
    sim->Ctl({"inject", "SCAN_deleteJobInMailbox", "-9", "3"});
    sim->Ctl({"clear-calls"});
    ASSERT_EQ(::unlink(File(2).c_str()), 0);
    ASSERT_NO_FATAL_FAILURE(WaitForTheDecision(2));
    LetTheControllerBeReached();
    ASSERT_TRUE(WaitFor([&] { return !HasJob(2); }, kBack)) << Details(folder);
    EXPECT_EQ(Results(*sim, "SCAN_deleteJobInMailbox"), (std::vector<int>{-9, -9, -9, 0}));
    EXPECT_GE(dwtest::Calls(*sim, "SCAN_getJobListInMailbox"), 1u);
    EXPECT_EQ(dwtest::CallsWith(*sim, "SCAN_getDataInMailbox", "jobId", "2"), 0u);
    EXPECT_EQ(veqtest::FolderEntries(folder), (std::vector<std::string>{"Job0001.PDF", "Job0003.PDF"}))
        << Details(folder);
    EXPECT_TRUE(HasJob(1));
    EXPECT_TRUE(HasJob(3));
    // Each failed call is told as such, none as done.
    EXPECT_TRUE(LogHas("Unable to delete job 2 of mailbox Scans on 127.0.0.1, Vellora error code - -9"));
    EXPECT_FALSE(LogHas("with result -9"));
}

TEST_F(Outage, AFilePutBackWhileItsDeletionWaitsForTheControllerKeepsItsJob) {
    // Guard: the decision's disk checks run again before the deletion is sent.
    ASSERT_NO_FATAL_FAILURE(Start(3));
    const std::string trash = Folder("trash");
    struct stat placed {};
    ASSERT_EQ(::lstat(File(2).c_str(), &placed), 0);
    ASSERT_NO_FATAL_FAILURE(CutTheControllerOff());
    ASSERT_EQ(::rename(File(2).c_str(), (trash + "/Job0002.PDF").c_str()), 0);
    ASSERT_NO_FATAL_FAILURE(WaitForTheDecision(2));
    ASSERT_EQ(::rename((trash + "/Job0002.PDF").c_str(), File(2).c_str()), 0);
    LetTheControllerBeReached();
    ASSERT_TRUE(WaitFor([&] { return dwtest::HasOkIcon(folder); }, kBack)) << Details(folder);
    // A later deletion to the same controller is sent after the one that waited.
    ASSERT_EQ(::unlink(File(3).c_str()), 0);
    ASSERT_TRUE(WaitFor([&] { return !HasJob(3); }, kArrival)) << Details(folder);
    EXPECT_TRUE(HasJob(2));
    EXPECT_EQ(dwtest::Calls(*sim, "SCAN_deleteJobInMailbox"), 1u);
    struct stat now {};
    ASSERT_EQ(::lstat(File(2).c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, placed.st_ino);
}

// ---- Bursts are decided while a transfer holds a connection ---------------------------------

TEST_F(Outage, ABurstIsDecidedWhileATransferHoldsItsControllersConnection) {
    // Guard: the hold's thread hands decided deletions on and never waits for
    // a connection. Controller A stops answering in the middle of a slow
    // transfer, which then holds A's connection; the user deletes a file of
    // A's, then one of controller B's.
    Json::Value first(Json::arrayValue), other(Json::arrayValue);
    first.append(dwtest::Job(1, "First", {"PDF"}));
    other.append(dwtest::Job(1, "Other", {"PDF"}));
    StartController(dwtest::Fixture({{"Scans", {"", first}}}));
    dwtest::SimulatorProcess simB(dwtest::Fixture({{"Scans", {"", other}}}), sim->Port(), "127.0.0.2");
    StartHost({{"VELLORA_TIMEOUT_MS", "60000"}});
    const std::string a = Folder("a"), b = Folder("b");
    dwtest::WriteMappings({{"127.0.0.1", "Scans", "", a}, {"127.0.0.2", "Scans", "", b}});
    ASSERT_TRUE(Arrived(a, {"First.PDF"}));
    ASSERT_TRUE(Arrived(b, {"Other.PDF"}));
    sim->Ctl({"slow-transfer", "7", "1000000"});
    sim->Ctl({"add-job", "Scans", "id=7", "name=Big", "formats=PDF", "paddingBytesPerPage=8000000"});
    ASSERT_TRUE(WaitFor([&] { return dwtest::Calls(*sim, "SCAN_getDataInMailbox") >= 2; }, kArrival))
        << Details(a);
    sim->Ctl({"hang"});
    ASSERT_EQ(::unlink((a + "/First.PDF").c_str()), 0);
    ASSERT_EQ(::unlink((b + "/Other.PDF").c_str()), 0);
    EXPECT_TRUE(WaitFor([&] { return !dwtest::HasJob(simB, 1); }, kArrival)) << Details(b);
    EXPECT_FALSE(FileExists(a + "/Big.PDF"));
    sim->Ctl({"resume"});
    // A's deletion is sent once its connection is free.
    EXPECT_TRUE(WaitFor([&] { return !HasJob(1); }, kBack)) << Details(a);
    EXPECT_TRUE(WaitFor([&] { return FileExists(a + "/Big.PDF"); }, kBack)) << Details(a);
    EXPECT_TRUE(HasJob(7));
}

}  // namespace
