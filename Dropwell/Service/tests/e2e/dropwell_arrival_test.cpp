// Every scan arrives, whole, with real processes: a job announced while its
// mailbox's password was wrong, a job whose name and collision name are both
// taken, a paged job fetched slowly while the user is at the folder, and a
// controller whose clock was moved. Judged by the files and by the
// controller's job list and calls.
#include "../support/ServiceTest.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <set>

namespace {

using veqtest::FileExists;
using veqtest::ReadFile;
using veqtest::WaitFor;

using dwtest::kArrival;
constexpr int kFinishTime = 1700000000;

class Arrival : public dwtest::ServiceTest {
protected:
    size_t Calls(const std::string& function) { return dwtest::Calls(*sim, function); }
    size_t CallsWith(const std::string& function, const std::string& name, const std::string& value) {
        return dwtest::CallsWith(*sim, function, name, value);
    }
    // The signal file of a mapping change is taken by the service's reload.
    bool MappingReloaded() {
        return !FileExists(dwtest::ServiceFolder() + "/VEQFMWATCH_100804659.txt");
    }
    static ino_t Inode(const std::string& path) {
        struct stat st;
        return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    }
    // A mapped folder holding job 1 ("First.PDF"), then job 7 "Slow" added:
    // five JPEG pages of 1 MB, each sent at bytesPerSecond. Returns the folder.
    std::string MapThenAddASlowPagedJob(const char* bytesPerSecond) {
        Start(dwtest::Fixture({{"Scans", {"", Jobs({dwtest::Job(1, "First", {"PDF"})})}}}));
        const std::string folder = Folder("mapped");
        Map("Scans", folder);
        EXPECT_TRUE(Arrived(folder, {"First.PDF"}));
        AddSlowPagedJob(bytesPerSecond);
        return folder;
    }
    void AddSlowPagedJob(const char* bytesPerSecond) {
        sim->Ctl({"slow-transfer", "7", bytesPerSecond});
        sim->Ctl({"add-job", "Scans", "id=7", "name=Slow", "formats=JPEG", "pages=5", "paddingBytesPerPage=1000000"});
    }
    static Json::Value Jobs(std::initializer_list<Json::Value> jobs) {
        Json::Value list(Json::arrayValue);
        for (const auto& job : jobs) list.append(job);
        return list;
    }
};

TEST_F(Arrival, AJobAnnouncedWhileThePasswordIsWrongArrivesOnceItIsPutRight) {
    // Guard: a mailbox whose look-up for an announced job failed is listed again.
    Start(dwtest::Fixture({{"Locked", {"pw", Jobs({dwtest::Job(1, "First", {"PDF"})})}}}));
    const std::string folder = Folder("mapped");
    Map("Locked", folder, "pw");
    ASSERT_TRUE(Arrived(folder, {"First.PDF"}));

    // Signalled once more: the second reload begins only once the first,
    // with the wrong password, is over.
    Map("Locked", folder, "wrong");
    ASSERT_TRUE(WaitFor([&] { return MappingReloaded(); }, kArrival)) << Details(folder);
    dwtest::SignalMappingChange();
    ASSERT_TRUE(WaitFor([&] { return MappingReloaded(); }, kArrival)) << Details(folder);
    const int id = sim->Ctl({"add-job", "Locked", "name=Second", "formats=PDF"})["id"].asInt();
    ASSERT_TRUE(WaitFor([&] { return CallsWith("SCAN_isJobInMailbox", "jobId", std::to_string(id)) > 0; }, kArrival))
        << Details(folder);

    Map("Locked", folder, "pw");
    EXPECT_TRUE(Arrived(folder, {"Second.PDF"}));
    EXPECT_EQ(ReadFile(folder + "/Second.PDF"), dwtest::ControllerBytes(sim->Port(), "Locked", "pw", id, "PDF"));
    EXPECT_TRUE(HasJob(1));
}

TEST_F(Arrival, AJobWhoseNameAndCollisionNameAreTakenTakesAFurtherFreeNameAcrossARestart) {
    // Guard: the names after the collision name. The user's Report (a file,
    // or a folder for paged jobs), job 21 named "Report (15)", then job 15
    // named "Report".
    const struct {
        const char* what;
        const char* format;
        int pages;
        const char* entry;  // the name job 15's file or page folder takes
    } cases[] = {
        {"one file", "PDF", 1, "Report (15) (2).PDF"},
        {"a page folder", "JPEG", 2, "Report (15) (2)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool paged = c.pages > 1;
        const std::string suffix = paged ? "" : std::string(".") + c.format;
        Start(dwtest::Fixture(
            {{"Scans", {"", Jobs({dwtest::Job(21, "Report (15)", {c.format}, c.pages, c.format)})}}}));
        const std::string folder = Folder("mapped");
        if (paged) {
            ASSERT_EQ(::mkdir((folder + "/Report").c_str(), 0755), 0);
            veqtest::WriteFile(folder + "/Report/Notes.txt", "the user's notes");
        } else {
            veqtest::WriteFile(folder + "/Report.PDF", "the user's report");
        }
        Map("Scans", folder);
        ASSERT_TRUE(Arrived(folder, {"Report (15)" + suffix}));
        sim->Ctl({"add-job", "Scans", "id=15", "name=Report", std::string("formats=") + c.format,
                  "pages=" + std::to_string(c.pages)});
        ASSERT_TRUE(Arrived(folder, {c.entry}));
        const std::string page = paged ? std::string("/Report (15) (2)_1.JPEG") : "";
        EXPECT_EQ(ReadFile(folder + "/" + c.entry + page),
                  dwtest::ControllerBytes(sim->Port(), "Scans", "", 15, c.format, paged ? 1 : 0));
        const ino_t inode = Inode(folder + "/" + c.entry + page);

        // After a restart the job knows its file: it is not fetched again,
        // and deleting the file deletes the job.
        ASSERT_NO_FATAL_FAILURE(RestartHost());
        ASSERT_TRUE(CaughtUp("Scans", folder));
        EXPECT_EQ(CallsWith("SCAN_getDataInMailbox", "jobId", "15"), 0u) << Details(folder);
        EXPECT_EQ(Inode(folder + "/" + c.entry + page), inode);
        ASSERT_EQ(::unlink((folder + "/" + c.entry + page).c_str()), 0);
        EXPECT_TRUE(WaitFor([&] { return !HasJob(15); }, kArrival)) << Details(folder);
        EXPECT_TRUE(HasJob(21));
        EXPECT_EQ(paged ? ReadFile(folder + "/Report/Notes.txt") : ReadFile(folder + "/Report.PDF"),
                  paged ? "the user's notes" : "the user's report");

        StopAll();
        veqtest::RunProgram({"/bin/rm", "-rf", folder});
    }
}

TEST_F(Arrival, APagedJobFetchedSlowlyAppearsOnlyWholeSoTheUserCannotTakeAPageOfIt) {
    // Guard: the page folder is built aside and moved in whole. The user (or
    // a script) deletes page 1 as soon as it shows while later pages are
    // still coming.
    const std::string folder = MapThenAddASlowPagedJob("4000000");
    const std::string pages = folder + "/Slow";
    size_t taken = 0;
    ASSERT_TRUE(WaitFor([&] {
        if (FileExists(pages + "/Slow_1.JPEG") && !FileExists(pages + "/Slow_5.JPEG") &&
            ::unlink((pages + "/Slow_1.JPEG").c_str()) == 0) {
            ++taken;
        }
        return FileExists(pages + "/Slow_5.JPEG");
    }, std::chrono::seconds(60), std::chrono::milliseconds(1))) << Details(folder);
    EXPECT_EQ(taken, 0u);
    for (int page = 1; page <= 5; ++page) {
        const std::string name = "Slow_" + std::to_string(page) + ".JPEG";
        EXPECT_EQ(ReadFile(pages + "/" + name), dwtest::ControllerBytes(sim->Port(), "Scans", "", 7, "JPEG", page))
            << name;
    }
    // Nothing of the build is left in sight, and no job was deleted.
    EXPECT_EQ(veqtest::FolderEntries(folder), (std::vector<std::string>{"First.PDF", "Slow"})) << Details(folder);
    EXPECT_TRUE(HasJob(7));
    EXPECT_EQ(Calls("SCAN_deleteJobInMailbox"), 0u);
    // The whole page folder is the job's: deleting a page deletes it.
    ASSERT_EQ(::unlink((pages + "/Slow_3.JPEG").c_str()), 0);
    EXPECT_TRUE(WaitFor([&] { return !HasJob(7); }, kArrival)) << Details(folder);
}

TEST_F(Arrival, APageFolderWhoseBuildWasInterruptedArrivesWholeAfterTheNextStart) {
    // Guard: the reconciliation removes what an interrupted build left.
    const std::string folder = MapThenAddASlowPagedJob("2000000");
    ASSERT_TRUE(WaitFor([&] { return FileExists(folder + "/.Slow.veqpart/Slow_1.JPEG"); }, kArrival))
        << Details(folder);
    host->Raw().Signal(SIGKILL);
    int status = 0;
    ASSERT_TRUE(host->Raw().Wait(std::chrono::seconds(10), status));
    EXPECT_FALSE(FileExists(folder + "/Slow"));

    sim->Ctl({"clear-faults"});
    StartHost();
    ASSERT_TRUE(Arrived(folder, {"Slow/Slow_5.JPEG"}));
    EXPECT_EQ(veqtest::FolderEntries(folder), (std::vector<std::string>{"First.PDF", "Slow"})) << Details(folder);
    EXPECT_EQ(veqtest::FolderEntries(folder + "/Slow").size(), 5u);
    EXPECT_TRUE(HasJob(7));
}

TEST_F(Arrival, APagedJobWhoseMappingChangesDuringItsBuildArrivesInTheNewFolderOnly) {
    // The build lies in the folder mapped when it began: it is moved in only
    // while that folder is still the mailbox's, and is removed otherwise.
    Start(dwtest::Fixture({{"Scans", {"", Json::Value(Json::arrayValue)}}}));
    AddSlowPagedJob("2000000");
    const std::string first = Folder("first"), second = Folder("second");
    Map("Scans", first);
    ASSERT_TRUE(WaitFor([&] { return FileExists(first + "/.Slow.veqpart/Slow_1.JPEG"); }, kArrival))
        << Details(first);
    Map("Scans", second);
    ASSERT_TRUE(Arrived(second, {"Slow/Slow_5.JPEG"}));
    EXPECT_EQ(veqtest::FolderEntries(first), std::vector<std::string>{}) << Details(first);
    EXPECT_EQ(veqtest::FolderEntries(second), std::vector<std::string>{"Slow"}) << Details(second);
    EXPECT_EQ(veqtest::FolderEntries(second + "/Slow").size(), 5u);
}

TEST_F(Arrival, AReconciliationDuringABuildNeitherRemovesItNorFetchesTheJobAgain) {
    // Guards: the build under way is no leftover, and a job queued again
    // while it was being fetched is not fetched once more. Pausing and
    // resuming the service compares the folder with its mailbox again.
    const std::string folder = MapThenAddASlowPagedJob("2000000");
    ASSERT_TRUE(WaitFor([&] { return FileExists(folder + "/.Slow.veqpart/Slow_1.JPEG"); }, kArrival))
        << Details(folder);
    const size_t listings = Calls("SCAN_getJobListInMailbox");
    host->Raw().Signal(SIGUSR1);
    host->Raw().Signal(SIGUSR2);
    ASSERT_TRUE(WaitFor([&] { return Calls("SCAN_getJobListInMailbox") > listings; }, kArrival)) << Details(folder);
    ASSERT_TRUE(Arrived(folder, {"Slow/Slow_5.JPEG"}));
    ASSERT_TRUE(CaughtUp("Scans", folder));
    size_t firstPages = 0;
    const Json::Value answer = sim->Ctl({"calls", "SCAN_getDataInMailbox"});
    for (const auto& call : answer["calls"]) {
        std::map<std::string, std::string> arguments;
        for (const auto& argument : call["arguments"]) arguments[argument[0].asString()] = argument[1].asString();
        if (arguments["jobId"] == "7" && arguments["DEST_PAGE:1"] == "1" && arguments["offset"] == "0") ++firstPages;
    }
    EXPECT_EQ(firstPages, 1u) << Details(folder);
    EXPECT_EQ(veqtest::FolderEntries(folder), (std::vector<std::string>{"First.PDF", "Slow"}));
}

TEST_F(Arrival, APageFolderRemovedWholeFromAFolderThatStaysDeletesItsJobOnce) {
    // As a file removed or moved out of the folder: the job goes, once, and
    // its pages do not come back.
    Start(dwtest::Fixture({{"Scans", {"", Jobs({dwtest::Job(4, "Pages", {"JPEG"}, 3, "JPEG")})}}}));
    const std::string folder = Folder("mapped");
    Map("Scans", folder);
    ASSERT_TRUE(Arrived(folder, {"Pages/Pages_3.JPEG"}));
    veqtest::RunProgram({"/bin/rm", "-r", folder + "/Pages"});
    ASSERT_TRUE(WaitFor([&] { return !HasJob(4); }, kArrival)) << Details(folder);
    ASSERT_TRUE(CaughtUp("Scans", folder));
    EXPECT_EQ(veqtest::FolderEntries(folder), std::vector<std::string>{});
    EXPECT_EQ(JobsDeleted(), 1u);
}

TEST_F(Arrival, AControllerClockMovedByAnHourDuplicatesNoFileButAnotherScanUnderAReusedIdArrives) {
    // Guard: a file placed for the job at another time only is its file when
    // the bytes are the same (single files and page folders).
    auto fixture = [](int shift, int otherSeed) {
        Json::Value scan = dwtest::Job(1, "Scan", {"PDF"});
        Json::Value pages = dwtest::Job(2, "Pages", {"JPEG"}, 3, "JPEG");
        Json::Value other = dwtest::Job(3, "Other", {"PDF"});
        other["seed"] = otherSeed;
        Json::Value list(Json::arrayValue);
        for (Json::Value job : {scan, pages, other}) {
            job["finishTime"] = kFinishTime + shift;
            list.append(job);
        }
        return dwtest::Fixture({{"Scans", {"", list}}});
    };
    Start(fixture(0, 3));
    const std::string folder = Folder("mapped");
    Map("Scans", folder);
    ASSERT_TRUE(Arrived(folder, {"Scan.PDF", "Pages/Pages_3.JPEG", "Other.PDF"}));
    const std::vector<std::string> kept = {"Scan.PDF", "Pages/Pages_1.JPEG", "Pages/Pages_2.JPEG",
                                           "Pages/Pages_3.JPEG", "Other.PDF"};
    std::map<std::string, std::pair<ino_t, std::string>> before;
    for (const std::string& name : kept) before[name] = {Inode(folder + "/" + name), ReadFile(folder + "/" + name)};

    // The controller comes back with every time an hour later, and job 3 is
    // another scan now (other bytes).
    ASSERT_EQ(host->Stop(), 0);
    sim->Restart(fixture(3600, 99));
    StartHost();
    ASSERT_TRUE(Arrived(folder, {"Other (3).PDF"}));
    EXPECT_EQ(ReadFile(folder + "/Other (3).PDF"), dwtest::ControllerBytes(sim->Port(), "Scans", "", 3, "PDF"));
    ASSERT_TRUE(CaughtUp("Scans", folder));
    EXPECT_EQ(veqtest::FolderEntries(folder),
              (std::vector<std::string>{"Other (3).PDF", "Other.PDF", "Pages", "Scan.PDF"}))
        << Details(folder);
    EXPECT_EQ(veqtest::FolderEntries(folder + "/Pages"),
              (std::vector<std::string>{"Pages_1.JPEG", "Pages_2.JPEG", "Pages_3.JPEG"}));
    for (const std::string& name : kept) {
        EXPECT_EQ(Inode(folder + "/" + name), before[name].first) << name;
        EXPECT_EQ(ReadFile(folder + "/" + name), before[name].second) << name;
    }

    // The files stay the jobs' own: deleting them deletes jobs 1 and 2; the
    // old scan's file of job 3 is the user's.
    ASSERT_EQ(::unlink((folder + "/Other.PDF").c_str()), 0);
    ASSERT_EQ(::unlink((folder + "/Scan.PDF").c_str()), 0);
    ASSERT_EQ(::unlink((folder + "/Pages/Pages_2.JPEG").c_str()), 0);
    EXPECT_TRUE(WaitFor([&] { return !HasJob(1) && !HasJob(2); }, kArrival)) << Details(folder);
    EXPECT_TRUE(HasJob(3));
}

}  // namespace
