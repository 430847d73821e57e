// Each file in a mapped folder belongs to exactly one job, with real
// processes: jobs of one name each get a file of their own (and keep it across
// a restart), a user's deletion deletes exactly the job its file was placed
// for, a job deleted on the controller takes only its own file, an id the
// controller gives again to another scan brings that scan, one deleted page
// leaves the other pages, and a deletion event for a job the service does not
// know removes nothing. Judged by the controller's job list and calls and by
// the files.
#include "../support/ServiceTest.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

namespace {

using dwtest::Calls;

using dwtest::Contains;
using veqtest::FileExists;
using veqtest::ReadFile;
using veqtest::WaitFor;

using dwtest::kArrival;
constexpr int kFinishTime = 1700000000;

struct JobSpec {
    std::string mailbox;
    int id;
    std::string name;
};

Json::Value FixtureOf(const std::vector<JobSpec>& jobs) {
    std::map<std::string, Json::Value> boxes;
    for (const JobSpec& job : jobs) {
        Json::Value entry = dwtest::Job(job.id, job.name, {"PDF"});
        entry["finishTime"] = kFinishTime;
        if (!boxes.count(job.mailbox)) boxes[job.mailbox] = Json::Value(Json::arrayValue);
        boxes[job.mailbox].append(entry);
    }
    std::vector<std::pair<std::string, std::pair<std::string, Json::Value>>> mailboxes;
    for (const auto& [name, list] : boxes) mailboxes.push_back({name, {"", list}});
    return dwtest::Fixture(mailboxes);
}

class JobFiles : public dwtest::ServiceTest {
protected:
    // How many reconciliations of a mailbox with its folder the service has logged.
    static size_t Reconciled() {
        const std::string log = dwtest::ServiceLog();
        size_t count = 0;
        for (size_t at = log.find(" reconciled with folder "); at != std::string::npos;
             at = log.find(" reconciled with folder ", at + 1)) {
            ++count;
        }
        return count;
    }
    // Every mailbox mapped to the one folder.
    void MapAll(const std::vector<std::string>& mailboxes, const std::string& folder) {
        std::vector<dwtest::Mapping> mappings;
        for (const std::string& box : mailboxes) mappings.push_back({"127.0.0.1", box, "", folder});
        dwtest::WriteMappings(mappings);
    }
    // Each name in folder with its inode.
    static std::map<std::string, ino_t> Inodes(const std::string& folder) {
        std::map<std::string, ino_t> inodes;
        for (const std::string& name : veqtest::FolderEntries(folder)) {
            struct stat st;
            inodes[name] = ::lstat((folder + "/" + name).c_str(), &st) == 0 ? st.st_ino : 0;
        }
        return inodes;
    }
    std::string Bytes(const std::string& mailbox, int job) {
        return dwtest::ControllerBytes(sim->Port(), mailbox, "", job, "PDF");
    }
};

TEST_F(JobFiles, JobsOfOneNameEachGetAFileOfTheirOwnAcrossARestart) {
    std::vector<JobSpec> twenty;
    for (int id = 1; id <= 20; ++id) twenty.push_back({"Scans", id, "Scan"});
    const struct {
        const char* what;
        std::vector<JobSpec> jobs;
        std::map<std::string, std::string> usersFiles;  // before the mapping
        int userDeletes;                                 // the job whose file the user deletes
        int controllerDeletes;
    } cases[] = {
        {"twenty jobs named Scan", twenty, {}, 1, 20},
        {"two jobs named Dup", {{"Scans", 10, "Dup"}, {"Scans", 11, "Dup"}}, {}, 10, 11},
        {"a job named like another's collision name",
         {{"Scans", 15, "Report"}, {"Scans", 16, "Report (15)"}},
         {{"Report.PDF", "the user's report"}},
         16,
         15},
        {"two mailboxes mapped to one folder", {{"Scans", 1, "Same"}, {"Other", 2, "Same"}}, {}, 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Start(FixtureOf(c.jobs));
        const std::string folder = Folder("mapped");
        for (const auto& [name, text] : c.usersFiles) veqtest::WriteFile(folder + "/" + name, text);
        std::set<std::string> mailboxes;
        for (const JobSpec& job : c.jobs) mailboxes.insert(job.mailbox);
        MapAll({mailboxes.begin(), mailboxes.end()}, folder);
        const size_t expected = c.jobs.size() + c.usersFiles.size();
        ASSERT_TRUE(Arrived(folder, expected));

        // Each job's bytes lie in exactly one file, under its name or its collision name.
        std::map<int, std::string> fileOf;
        for (const std::string& name : veqtest::FolderEntries(folder)) {
            if (c.usersFiles.count(name)) continue;
            const std::string bytes = ReadFile(folder + "/" + name);
            for (const JobSpec& job : c.jobs) {
                if (bytes != Bytes(job.mailbox, job.id)) continue;
                EXPECT_FALSE(fileOf.count(job.id)) << name;
                fileOf[job.id] = name;
                EXPECT_TRUE(name == job.name + ".PDF" || name == job.name + " (" + std::to_string(job.id) + ").PDF")
                    << name;
            }
        }
        ASSERT_EQ(fileOf.size(), c.jobs.size()) << Details(folder);
        for (const auto& [name, text] : c.usersFiles) EXPECT_EQ(ReadFile(folder + "/" + name), text);

        // After a restart every job still knows its file: nothing is fetched again.
        const std::vector<std::string> before = veqtest::FolderEntries(folder);
        const size_t reconciledBefore = Reconciled();
        ASSERT_NO_FATAL_FAILURE(RestartHost());
        // A deletion made while the restart's reconciliation runs may come
        // back as a download (the careful side): the deletion waits for it.
        ASSERT_TRUE(WaitFor([&] { return Reconciled() >= reconciledBefore + mailboxes.size(); }, kArrival))
            << Details(folder);
        ASSERT_TRUE(dwtest::HasOkIcon(folder));

        // The user's deletion deletes exactly the job its file was placed for;
        // the controller's deletion of another takes only that job's file.
        ASSERT_EQ(::unlink((folder + "/" + fileOf[c.userDeletes]).c_str()), 0);
        ASSERT_TRUE(WaitFor([&] { return !HasJob(c.userDeletes); }, kArrival)) << Details(folder);
        sim->Ctl({"delete-job", std::to_string(c.controllerDeletes)});
        ASSERT_TRUE(WaitFor([&] { return !FileExists(folder + "/" + fileOf[c.controllerDeletes]); }, kArrival))
            << Details(folder);
        EXPECT_EQ(Calls(*sim, "SCAN_getDataInMailbox"), 0u) << Details(folder);
        EXPECT_EQ(JobsDeleted(), 1u) << Details(folder);
        for (const JobSpec& job : c.jobs) {
            if (job.id == c.userDeletes || job.id == c.controllerDeletes) continue;
            EXPECT_TRUE(HasJob(job.id)) << job.id;
            EXPECT_TRUE(FileExists(folder + "/" + fileOf[job.id])) << fileOf[job.id];
        }
        std::vector<std::string> left = before;
        left.erase(std::remove(left.begin(), left.end(), fileOf[c.userDeletes]), left.end());
        left.erase(std::remove(left.begin(), left.end(), fileOf[c.controllerDeletes]), left.end());
        EXPECT_EQ(veqtest::FolderEntries(folder), left);

        StopAll();
        veqtest::RunProgram({"/bin/rm", "-rf", folder});
    }
}

TEST_F(JobFiles, AnIdTheControllerGivesAgainToAnotherScanBringsThatScan) {
    const struct {
        const char* what;
        std::function<void(Json::Value& job)> change;
    } cases[] = {
        {"other bytes", [](Json::Value& job) { job["paddingBytesPerPage"] = 3000; }},
        {"other bytes at another time",
         [](Json::Value& job) {
             job["seed"] = 1000 + job["id"].asInt();
             job["finishTime"] = kFinishTime + 60;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Json::Value first = FixtureOf({{"Scans", 1, "Scan"}, {"Scans", 3, "Page"}});
        Start(first);
        const std::string folder = Folder("mapped");
        Map("Scans", folder);
        ASSERT_TRUE(Arrived(folder, {"Scan.PDF", "Page.PDF"}));
        const std::string earlier = ReadFile(folder + "/Scan.PDF");

        // The controller starts anew while the service is off: the same ids
        // and names, jobs 1 and 3 other scans; job 3's cannot be fetched yet.
        ASSERT_EQ(host->Stop(), 0);
        Json::Value second = first;
        c.change(second["mailboxes"][0]["jobs"][0]);
        c.change(second["mailboxes"][0]["jobs"][1]);
        sim->Restart(second);
        sim->Ctl({"fail-transfer", "3", "0", "-11", "1000"});
        StartHost();
        ASSERT_TRUE(Arrived(folder, {"Scan (1).PDF"}));
        EXPECT_EQ(ReadFile(folder + "/Scan (1).PDF"), Bytes("Scans", 1));
        EXPECT_EQ(ReadFile(folder + "/Scan.PDF"), earlier);

        // The earlier scans' files are the user's: deleting them deletes no
        // job, whether the new scan arrived (job 1) or not yet (job 3).
        ASSERT_EQ(::unlink((folder + "/Page.PDF").c_str()), 0);
        ASSERT_EQ(::unlink((folder + "/Scan.PDF").c_str()), 0);
        ASSERT_TRUE(CaughtUp("Scans", folder));
        EXPECT_TRUE(HasJob(1)) << Details(folder);
        EXPECT_TRUE(HasJob(3)) << Details(folder);
        EXPECT_EQ(JobsDeleted(), 0u);
        // The new scan's file is the job's (while the service tries job 3
        // again and again).
        ASSERT_EQ(::unlink((folder + "/Scan (1).PDF").c_str()), 0);
        EXPECT_TRUE(WaitFor([&] { return !HasJob(1); }, kArrival)) << Details(folder);
        EXPECT_EQ(veqtest::FolderEntries(folder), std::vector<std::string>{}) << Details(folder);

        StopAll();
        veqtest::RunProgram({"/bin/rm", "-rf", folder});
    }
}

TEST_F(JobFiles, FilesOfARecordOfBeforeJobsWereRecordedAreEachGivenToTheJobOfTheirBytes) {
    Start(FixtureOf({{"Scans", 10, "Dup"}, {"Scans", 11, "Dup"}, {"Scans", 12, "Other"}}));
    const std::string folder = Folder("mapped");
    Map("Scans", folder);
    ASSERT_TRUE(Arrived(folder, 3));
    std::map<int, std::string> fileOf;
    for (const std::string& name : veqtest::FolderEntries(folder)) {
        for (int id : {10, 11, 12}) {
            if (ReadFile(folder + "/" + name) == Bytes("Scans", id)) fileOf[id] = name;
        }
    }
    ASSERT_EQ(fileOf.size(), 3u);

    // The record as the earlier version wrote it: paths and identities, no jobs.
    ASSERT_EQ(host->Stop(), 0);
    const std::string own = dwtest::ServiceFolder() + "/PlacedFiles-" + std::to_string(::geteuid()) + ".txt";
    const std::string former = dwtest::ServiceFolder() + "/PlacedFiles.txt";
    std::string text = "VEQPlacedFiles 1\n";
    for (const auto& [id, name] : fileOf) {
        struct stat st;
        ASSERT_EQ(::stat((folder + "/" + name).c_str(), &st), 0);
        text += "f " + std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " " +
                std::to_string(st.st_size) + " " +
                std::to_string(static_cast<long long>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec) + " " +
                folder + "/" + name + "\n";
    }
    ASSERT_EQ(::unlink(own.c_str()), 0);
    veqtest::WriteFile(former, text);
    ASSERT_EQ(::chmod(former.c_str(), 0600), 0);
    sim->Ctl({"clear-calls"});
    StartHost();
    // Each job is fetched once and finds its very bytes under its name: the
    // files stay as they were, and the record names their jobs.
    ASSERT_TRUE(WaitFor([&] {
        const std::string record = veqtest::FileExists(own) ? ReadFile(own) : std::string();
        return std::count(record.begin(), record.end(), '\n') == 4 && record.find(" =Scans ") != std::string::npos;
    }, kArrival)) << Details(folder);
    EXPECT_EQ(Calls(*sim, "SCAN_getDataInMailbox"), 3u);
    for (const auto& [id, name] : fileOf) EXPECT_EQ(ReadFile(folder + "/" + name), Bytes("Scans", id)) << name;
    EXPECT_EQ(veqtest::FolderEntries(folder).size(), 3u) << Details(folder);

    // Each file's deletion deletes the job of its bytes.
    ASSERT_EQ(::unlink((folder + "/" + fileOf[11]).c_str()), 0);
    ASSERT_EQ(::unlink((folder + "/" + fileOf[12]).c_str()), 0);
    ASSERT_TRUE(CaughtUp("Scans", folder));
    EXPECT_FALSE(HasJob(11)) << Details(folder);
    EXPECT_FALSE(HasJob(12)) << Details(folder);
    EXPECT_TRUE(HasJob(10)) << Details(folder);
}

TEST_F(JobFiles, ADeletedPageDeletesItsJobButThePagesLeftStay) {
    Json::Value jobs(Json::arrayValue);
    jobs.append(dwtest::Job(5, "Multi", {"JPEG"}, 3, "JPEG"));
    jobs.append(dwtest::Job(6, "Pair", {"JPEG"}, 2, "JPEG"));
    Start(dwtest::Fixture({{"Scans", {"", jobs}}}));
    const std::string folder = Folder("mapped");
    Map("Scans", folder);
    ASSERT_TRUE(Arrived(folder, {"Multi/Multi_3.JPEG", "Pair/Pair_2.JPEG"}));

    ASSERT_EQ(::unlink((folder + "/Multi/Multi_2.JPEG").c_str()), 0);
    ASSERT_TRUE(WaitFor([&] { return !HasJob(5); }, kArrival)) << Details(folder);
    // A job deleted on the controller with every page as placed loses its
    // whole page folder; it is handled after job 5's deletion event.
    sim->Ctl({"delete-job", "6"});
    ASSERT_TRUE(WaitFor([&] { return !FileExists(folder + "/Pair"); }, kArrival)) << Details(folder);
    EXPECT_EQ(veqtest::FolderEntries(folder), std::vector<std::string>{"Multi"});
    EXPECT_EQ(veqtest::FolderEntries(folder + "/Multi"),
              (std::vector<std::string>{"Multi_1.JPEG", "Multi_3.JPEG"}));
}

TEST_F(JobFiles, ADeletionEventForAJobTheServiceDoesNotKnowRemovesNothing) {
    for (const char* jobId : {"-1", "999"}) {
        SCOPED_TRACE(jobId);
        Start(FixtureOf({{"Scans", 1, "One"}, {"Scans", 2, "Two"}, {"Scans", 3, "Three"}, {"Scans", 4, "Four"}}));
        const std::string folder = Folder("mapped");
        Map("Scans", folder);
        ASSERT_TRUE(Arrived(folder, 4));
        const std::map<std::string, ino_t> placed = Inodes(folder);
        sim->Ctl({"scan-event", "1", jobId});
        ASSERT_TRUE(CaughtUp("Scans", folder));
        // The very files placed: one removed and fetched again would be another.
        EXPECT_EQ(Inodes(folder), placed) << Details(folder);
        EXPECT_EQ(placed.size(), 4u);
        EXPECT_EQ(JobsDeleted(), 0u);
        StopAll();
        veqtest::RunProgram({"/bin/rm", "-rf", folder});
    }
}

// The guards of a user's deletion, each with the case that only it catches.

TEST_F(JobFiles, AFileBackAtItsPathBeforeTheDeletionIsMirroredDeletesNoJob) {
    // Guard: nothing is back at the path. Each comes back after the watcher
    // saw the file go, while the deletion is held. Whenever the deletions are
    // decided, and whether or not the host saw the folder made again lately,
    // the user's file at a placed file's name is the user's, so the marker's
    // deletion is no failed removal.
    const struct {
        const char* how;
        std::function<void(const std::string& path, const std::string& trashed)> back;
    } cases[] = {
        {"the very file moved back", [](const std::string& p, const std::string& t) {
             ASSERT_EQ(::rename(t.c_str(), p.c_str()), 0);
         }},
        {"a new file of that name", [](const std::string& p, const std::string&) {
             veqtest::WriteFile(p, "the user's new version");
         }},
        {"a link to where it went", [](const std::string& p, const std::string& t) {
             ASSERT_EQ(::symlink(t.c_str(), p.c_str()), 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        Start(FixtureOf({{"Scans", 1, "Scan"}}));
        // A folder of its own: a record left by the case before names nothing there.
        const std::string folder = Folder(std::string("mapped ") + c.how), trash = Folder("trash");
        Map("Scans", folder);
        ASSERT_TRUE(Arrived(folder, {"Scan.PDF"}));
        ASSERT_EQ(::rename((folder + "/Scan.PDF").c_str(), (trash + "/Scan.PDF").c_str()), 0);
        ASSERT_TRUE(WaitFor([&] {
            return dwtest::ServiceLog().find("File Scan.PDF went from " + folder) != std::string::npos;
        }, kArrival)) << Details(folder);
        c.back(folder + "/Scan.PDF", trash + "/Scan.PDF");
        ASSERT_TRUE(CaughtUp("Scans", folder));
        EXPECT_TRUE(HasJob(1)) << Details(folder);
        EXPECT_EQ(JobsDeleted(), 0u);
        StopAll();
        veqtest::RunProgram({"/bin/rm", "-rf", folder, trash});
    }
}

TEST_F(JobFiles, ADeletedFileDeletesTheJobItWasPlacedForNotTheFirstOfItsName) {
    // Guard: the file placed for that job. Job 11 "Dup" is placed first; job
    // 10 "Dup" comes later and is still on its way when Dup.PDF is deleted.
    Start(FixtureOf({{"Scans", 11, "Dup"}}));
    const std::string folder = Folder("mapped");
    Map("Scans", folder);
    ASSERT_TRUE(Arrived(folder, {"Dup.PDF"}));
    sim->Ctl({"slow-transfer", "10", "500000"});
    sim->Ctl({"add-job", "Scans", "id=10", "name=Dup", "formats=PDF", "paddingBytesPerPage=8000000"});
    ASSERT_TRUE(WaitFor([&] { return Calls(*sim, "SCAN_getDataInMailbox") > 1; }, kArrival)) << Details(folder);
    ASSERT_EQ(::unlink((folder + "/Dup.PDF").c_str()), 0);
    ASSERT_TRUE(WaitFor([&] { return Calls(*sim, "SCAN_deleteJobInMailbox") > 0; }, kArrival)) << Details(folder);
    EXPECT_FALSE(HasJob(11)) << Details(folder);
    EXPECT_TRUE(HasJob(10)) << Details(folder);
}

TEST_F(JobFiles, AFileBackWhileTheDeletionWaitsForTheControllerDeletesNoJob) {
    // Guard: decided again with the connection in hand. A transfer holds the
    // connection (its controller stops answering for a while); meanwhile the
    // user undoes the deletion.
    Start(FixtureOf({{"Scans", 1, "Keep"}, {"Scans", 3, "Other"}}));
    const std::string folder = Folder("mapped"), trash = Folder("trash");
    Map("Scans", folder);
    ASSERT_TRUE(Arrived(folder, {"Keep.PDF", "Other.PDF"}));
    sim->Ctl({"slow-transfer", "2", "1000000"});
    sim->Ctl({"add-job", "Scans", "id=2", "name=Big", "formats=PDF", "paddingBytesPerPage=4000000"});
    ASSERT_TRUE(WaitFor([&] { return Calls(*sim, "SCAN_getDataInMailbox") > 2; }, kArrival)) << Details(folder);
    sim->Ctl({"hang"});
    ASSERT_EQ(::rename((folder + "/Keep.PDF").c_str(), (trash + "/Keep.PDF").c_str()), 0);
    ASSERT_TRUE(WaitFor([&] {
        return dwtest::ServiceLog().find("Job 1 of mailbox Scans is to be deleted") != std::string::npos;
    }, kArrival)) << Details(folder);
    ASSERT_EQ(::rename((trash + "/Keep.PDF").c_str(), (folder + "/Keep.PDF").c_str()), 0);
    sim->Ctl({"resume"});
    ASSERT_TRUE(WaitFor([&] { return FileExists(folder + "/Big.PDF"); }, std::chrono::seconds(40)))
        << Details(folder);
    ASSERT_TRUE(CaughtUp("Scans", folder));
    EXPECT_TRUE(HasJob(1)) << Details(folder);
    EXPECT_EQ(JobsDeleted(), 0u);
}

}  // namespace
