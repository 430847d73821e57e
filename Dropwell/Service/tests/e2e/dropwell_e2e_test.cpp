// The folder-mapping service end to end, with real processes: a zelto-sim
// program, a dropwell-host, a mapping written through the store and the signal
// file, as the mapping dialog leaves them.
#include "../support/FolderEvents.h"
#include "../support/ServiceTest.h"
#include "DropwellManager.h"
#include "TestSupport.h"
#include "VEQHelper.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

using dwtest::ControllerBytes;
using veqtest::FileExists;
using veqtest::ReadFile;
using veqtest::WaitFor;

using dwtest::Contains;
using dwtest::kArrival;

std::string Tool(const std::string& command) {
    const veqtest::ChildResult r = veqtest::RunProgram({"/bin/sh", "-c", command}, {}, 30);
    return r.exited && r.status == 0 ? r.output : "FAILED: " + r.output;
}

// Mailbox "Scans" (password "s3cret") mapped to a folder that holds a file
// of the user's, its four jobs in; mailbox "Other" unmapped.
class MappedFolder : public dwtest::ServiceTest {
protected:
    void SetUp() override {
        Json::Value scans(Json::arrayValue);
        scans.append(dwtest::Job(101, "Report", {"PDF", "TIFF"}));
        scans.append(dwtest::Job(102, "Drawing", {"TIFF"}));
        scans.append(dwtest::Job(103, "Photos", {"JPEG", "PDF"}, 3, "JPEG"));
        scans.append(dwtest::Job(104, "Snapshot", {"JPEG"}, 1, "JPEG"));
        Json::Value other(Json::arrayValue);
        other.append(dwtest::Job(201, "Elsewhere", {"PDF"}));
        Start(dwtest::Fixture({{"Scans", {"s3cret", scans}}, {"Other", {"", other}}}));
        folder = Folder("Mapped");
        veqtest::WriteFile(folder + "/notes.txt", "mine");
        Map("Scans", folder, "s3cret");
        ASSERT_TRUE(Arrived(folder, {"Report.PDF", "Drawing.TIFF", "Photos/Photos_3.JPEG", "Snapshot.JPEG"}))
            << Listing();
    }

    void TearDown() override {
        if (host) {
            EXPECT_EQ(host->Stop(), 0) << host->Output();
            EXPECT_NE(dwtest::ServiceLog().find(" Dropwell stopped"), std::string::npos);
            host.reset();
        }
        EXPECT_EQ(ReadFile(folder + "/notes.txt"), "mine");
    }

    std::string Listing() {
        Json::StreamWriterBuilder writer;
        return "deletions on the controller:\n" +
               Json::writeString(writer, sim->Ctl({"calls", "SCAN_deleteJobInMailbox"})) + "\nhost:\n" +
               host->Output();
    }

    std::string folder;
};

TEST_F(MappedFolder, EveryJobArrivesWithTheControllersExactBytes) {
    const int port = sim->Port();
    EXPECT_EQ(ReadFile(folder + "/Report.PDF"), ControllerBytes(port, "Scans", "s3cret", 101, "PDF"));
    EXPECT_EQ(ReadFile(folder + "/Drawing.TIFF"), ControllerBytes(port, "Scans", "s3cret", 102, "TIFF"));
    EXPECT_EQ(ReadFile(folder + "/Snapshot.JPEG"), ControllerBytes(port, "Scans", "s3cret", 104, "JPEG", 1));
    for (int page = 1; page <= 3; ++page) {
        const std::string file = folder + "/Photos/Photos_" + std::to_string(page) + ".JPEG";
        EXPECT_EQ(ReadFile(file), ControllerBytes(port, "Scans", "s3cret", 103, "JPEG", page)) << file;
    }
    EXPECT_EQ(veqtest::FolderEntries(folder),
              (std::vector<std::string>{"Drawing.TIFF", "Photos", "Report.PDF", "Snapshot.JPEG", "notes.txt"}));
    EXPECT_EQ(Tool("pdfinfo '" + folder + "/Report.PDF' | grep -c '^Pages:'"), "1\n");
    EXPECT_EQ(Tool("tiffinfo '" + folder + "/Drawing.TIFF' >/dev/null 2>&1 && echo ok"), "ok\n");
    EXPECT_EQ(Tool("identify -format '%m\\n' '" + folder + "/Photos/Photos_2.JPEG'"), "JPEG\n");
    EXPECT_TRUE(veqtest::FolderEntries(dwtest::StagingFolder()).empty());

    // A job scanned later arrives by itself.
    const Json::Value added = sim->Ctl({"add-job", "Scans", "name=Late", "formats=PDF"});
    const int lateId = added["id"].asInt();
    ASSERT_TRUE(Arrived(folder, {"Late.PDF"})) << Listing();
    EXPECT_EQ(ReadFile(folder + "/Late.PDF"), ControllerBytes(port, "Scans", "s3cret", lateId, "PDF"));
    // The unmapped mailbox stays where it is.
    EXPECT_FALSE(FileExists(folder + "/Elsewhere.PDF"));
}

TEST_F(MappedFolder, ADeletedJobFileDeletesItsJobOnlyAndIsNotFetchedAgain) {
    // A PDF, a TIFF and a single JPEG page.
    for (const char* name : {"Report.PDF", "Drawing.TIFF", "Snapshot.JPEG"}) {
        ASSERT_EQ(::unlink((folder + "/" + name).c_str()), 0) << name;
    }
    ASSERT_TRUE(CaughtUp("Scans", folder));
    EXPECT_EQ(sim->JobIds("Scans"), std::vector<int>{103}) << Listing();
    EXPECT_EQ(JobsDeleted(), 3u) << Listing();
    EXPECT_EQ(veqtest::FolderEntries(folder), (std::vector<std::string>{"Photos", "notes.txt"})) << Listing();
}

TEST_F(MappedFolder, AUsersFileNamedLikeAJobDeletesNoJob) {
    // Its stem is the name of job 101, whose own file is Report.PDF.
    veqtest::WriteFile(folder + "/Report.txt", "user's");
    ASSERT_TRUE(CaughtUp("Scans", folder));
    ASSERT_EQ(::unlink((folder + "/Report.txt").c_str()), 0);
    ASSERT_TRUE(CaughtUp("Scans", folder));
    EXPECT_TRUE(Contains(sim->JobIds("Scans"), 101)) << Listing();
    EXPECT_TRUE(FileExists(folder + "/Report.PDF"));
    EXPECT_EQ(JobsDeleted(), 0u) << Listing();
}

TEST_F(MappedFolder, AUsersOwnFileDeletedAndWrittenAgainDeletesNoJob) {
    ASSERT_EQ(::unlink((folder + "/notes.txt").c_str()), 0);
    veqtest::WriteFile(folder + "/notes.txt", "mine");
    ASSERT_TRUE(CaughtUp("Scans", folder));
    EXPECT_EQ(sim->JobIds("Scans").size(), 4u) << Listing();
    EXPECT_EQ(JobsDeleted(), 0u) << Listing();
}

TEST_F(MappedFolder, ADeletedPageDeletesItsJobAndThePagesTheUserKeptStay) {
    ASSERT_EQ(::unlink((folder + "/Photos/Photos_2.JPEG").c_str()), 0);
    ASSERT_TRUE(WaitFor([&] { return !Contains(sim->JobIds("Scans"), 103); }, kArrival)) << Listing();
    ASSERT_TRUE(CaughtUp("Scans", folder));
    EXPECT_EQ(veqtest::FolderEntries(folder + "/Photos"), (std::vector<std::string>{"Photos_1.JPEG", "Photos_3.JPEG"}));
    EXPECT_EQ(JobsDeleted(), 1u) << Listing();
}

TEST_F(MappedFolder, AJobDeletedOnTheControllerTakesItsFileFromTheFolder) {
    const int late = sim->Ctl({"add-job", "Scans", "name=Late", "formats=TIFF"})["id"].asInt();
    ASSERT_TRUE(Arrived(folder, {"Late.TIFF"})) << Listing();
    sim->Ctl({"delete-job", std::to_string(late)});
    ASSERT_TRUE(WaitFor([&] { return !FileExists(folder + "/Late.TIFF"); }, kArrival)) << Details(folder);
    EXPECT_EQ(veqtest::FolderEntries(folder),
              (std::vector<std::string>{"Drawing.TIFF", "Photos", "Report.PDF", "Snapshot.JPEG", "notes.txt"}));
    EXPECT_EQ(JobsDeleted(), 0u) << Listing();
}

TEST_F(MappedFolder, AMirroredDeletionWritesNothingMoreIntoTheFolder) {
    // The controller reports the job deleted once the user's deletion reached
    // it; its file is gone already, which says nothing about the folder: no
    // check of the folder writes a file into it.
    dwtest::FolderEvents made(folder, IN_CREATE | IN_MOVED_TO);
    ASSERT_TRUE(made.Ok());
    ASSERT_EQ(::unlink((folder + "/Report.PDF").c_str()), 0);
    ASSERT_TRUE(WaitFor([&] { return !Contains(sim->JobIds("Scans"), 101); }, kArrival)) << Listing();
    // Not the "caught up" marker: a job's arrival may check the folder with a
    // probe file. The controller's events are handled in order, and a job
    // deleted there writes nothing: once Drawing.TIFF is gone, the report of
    // job 101 was handled.
    sim->Ctl({"delete-job", "102"});
    ASSERT_TRUE(WaitFor([&] { return !FileExists(folder + "/Drawing.TIFF"); }, kArrival)) << Details(folder);
    EXPECT_EQ(made.Names(), std::vector<std::string>{}) << Listing();
    EXPECT_FALSE(FileExists(folder + "/Report.PDF"));
    EXPECT_TRUE(dwtest::HasOkIcon(folder));
    // What the service writes is seen: a job placed later shows once, under its name.
    sim->Ctl({"add-job", "Scans", "name=Late", "formats=PDF"});
    ASSERT_TRUE(Arrived(folder, {"Late.PDF"})) << Listing();
    EXPECT_EQ(made.Count("Late.PDF"), 1u);
}

TEST_F(MappedFolder, LostControllerShowsTheWarningIconUntilItIsBack) {
    sim->Ctl({"hang"});
    // The control connection is dropped with the others, so its answer may not come.
    veqtest::RunProgram({veqtest::BuildDir() + "/bin/zelto-sim", "ctl", "--port", std::to_string(sim->Port()),
                         "drop-connections"});
    ASSERT_TRUE(WaitFor([&] { return dwtest::HasWarningIcon(folder); }, kArrival)) << Listing();
    sim->Ctl({"resume"});
    ASSERT_TRUE(WaitFor([&] { return dwtest::HasOkIcon(folder); }, std::chrono::seconds(30))) << Listing();
    // Followed again: a new job arrives.
    sim->Ctl({"add-job", "Scans", "name=After", "formats=TIFF"});
    EXPECT_TRUE(Arrived(folder, {"After.TIFF"})) << Listing();
}

TEST_F(MappedFolder, UnmappingStopsDownloadsAndDeletions) {
    dwtest::WriteMappings({});
    ASSERT_TRUE(WaitFor([&] { return dwtest::ServiceLog().find(" Removed server 127.0.0.1") != std::string::npos; },
                        kArrival))
        << Listing();
    sim->Ctl({"add-job", "Scans", "name=Unwanted", "formats=PDF"});
    ASSERT_EQ(::unlink((folder + "/Drawing.TIFF").c_str()), 0);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_FALSE(FileExists(folder + "/Unwanted.PDF"));
    EXPECT_TRUE(Contains(sim->JobIds("Scans"), 102));
    EXPECT_TRUE(FileExists(folder + "/Report.PDF"));
}

TEST_F(MappedFolder, PausedServiceDropsControllerEventsAndCatchesUpWhenResumed) {
    host->Raw().Signal(SIGUSR1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sim->Ctl({"add-job", "Scans", "name=WhilePaused", "formats=PDF"});
    ASSERT_TRUE(WaitFor([&] { return dwtest::ServiceLog().find("either paused or in stop state") != std::string::npos; },
                        kArrival));
    EXPECT_FALSE(FileExists(folder + "/WhilePaused.PDF"));
    host->Raw().Signal(SIGUSR2);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sim->Ctl({"add-job", "Scans", "name=AfterResume", "formats=PDF"});
    EXPECT_TRUE(Arrived(folder, {"AfterResume.PDF"})) << Listing();
    // The job whose event was dropped is fetched after the resume all the same.
    EXPECT_TRUE(Arrived(folder, {"WhilePaused.PDF"})) << Listing();
}

// The mapping as the mapping dialog makes it: through the mapping manager,
// then the signal file; unmapping through it too.
using MappingManager = dwtest::ServiceTest;

TEST_F(MappingManager, MappingAndUnmappingThroughTheManagerAreFollowed) {
    Json::Value jobs(Json::arrayValue);
    jobs.append(dwtest::Job(11, "Minutes", {"PDF"}));
    Start(dwtest::Fixture({{"Board", {"pw", jobs}}}));
    const std::string folder = box.Path();
    const stMailBoxInfo mailbox{"127.0.0.1", "Zelto", "Board", "Board", "pw"};
    ASSERT_EQ(DropwellManager::GetInstance()->DoDropwell(mailbox, wxString::FromUTF8(folder), {1, 1, 1}), 0);
    dwtest::SignalMappingChange();
    ASSERT_TRUE(Arrived(folder, {"Minutes.PDF"}));
    EXPECT_EQ(ReadFile(folder + "/Minutes.PDF"), ControllerBytes(sim->Port(), "Board", "pw", 11, "PDF"));

    ASSERT_EQ(DropwellManager::GetInstance()->DoDropwell(mailbox, wxString::FromUTF8(folder), {0, 0, 0}), 0);
    dwtest::SignalMappingChange();
    ASSERT_TRUE(WaitFor([&] { return dwtest::ServiceLog().find(" Removed server 127.0.0.1") != std::string::npos; },
                        kArrival));
    sim->Ctl({"add-job", "Board", "name=Unmapped", "formats=PDF"});
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_FALSE(FileExists(folder + "/Unmapped.PDF"));
}

}  // namespace
