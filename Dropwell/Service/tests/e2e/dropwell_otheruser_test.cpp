// Another local user against the service, with real processes. The service
// folder is every user's to write, so what another user plants there (a FIFO
// at the mapping file's lock, a file at a host lock's name) neither hangs nor
// stops the service; a mapping file another user wrote maps no controller of
// theirs to the user's folder, and password files they replace or remove
// withhold no scan; a mailbox mapped to a folder another user controls gets
// nothing there and no job is deleted for what happens there; a temporary
// folder another user holds leaves no private stand-in behind across starts.
// The second user is `nobody` (or a user known by number only) when the test
// runs as root.
#include "../support/ServiceTest.h"
#include "TestSupport.h"
#include "VEQHelper.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using veqtest::FileExists;
using veqtest::WaitFor;

using dwtest::kArrival;

Json::Value OneJob(int id, const std::string& name) {
    Json::Value jobs(Json::arrayValue);
    jobs.append(dwtest::Job(id, name, {"PDF"}));
    return jobs;
}

// The data calls the controller answered for mailbox.
size_t DataCallsOf(dwtest::SimulatorProcess& sim, const std::string& mailbox) {
    size_t count = 0;
    const Json::Value calls = sim.Ctl({"calls", "SCAN_getDataInMailbox"})["calls"];
    for (const auto& call : calls) {
        for (const auto& argument : call["arguments"]) {
            if (argument[0].asString() == "mailbox" && argument[1].asString() == mailbox) ++count;
        }
    }
    return count;
}

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// ---- Files planted in the service folder ----------------------------------------------

struct PlantCase {
    const char* name;
    // Plants, as the other user, what the host meets at its start.
    std::function<int()> plant;
    // The file to hand to the other user first (it must exist), so that the
    // other user can reach the service folder and replace it.
    std::string (*handedOver)();
};

void PrintTo(const PlantCase& c, std::ostream* out) { *out << c.name; }

std::string MappingLock() {
    return dwtest::ServiceFolder() + "/VEQ_XML_MUTEX.lock";
}

// Where the host kept its lock before it moved to the user's private folder.
std::string SharedHostLockName() {
    return dwtest::ServiceFolder() + "/dropwell-host-" + std::to_string(::geteuid()) + ".lock";
}

class PlantedInTheServiceFolder : public dwtest::ServiceTest, public ::testing::WithParamInterface<PlantCase> {};

// The mapping is saved first; then the other user plants; the host started
// afterwards still reads the mapping and delivers the job.
TEST_P(PlantedInTheServiceFolder, NeitherHangsNorStopsTheHost) {
    StartController(dwtest::Fixture({{"Scans", {"", OneJob(1, "Scan")}}}));
    const std::string mine = Folder("Mine");
    Map("Scans", mine);
    const std::string handed = GetParam().handedOver();
    if (!FileExists(handed)) veqtest::WriteFile(handed, "");
    veqtest::GiveToUnprivilegedUser(handed, false);
    const veqtest::ChildResult planted = veqtest::RunAsUnprivileged(GetParam().plant);
    ASSERT_TRUE(planted.exited && planted.status == 0) << planted.output;
    StartHost();
    EXPECT_TRUE(Arrived(mine, {"Scan.PDF"})) << "\nhost:\n" << host->Output();
}

INSTANTIATE_TEST_SUITE_P(
    OtherUser, PlantedInTheServiceFolder,
    ::testing::Values(
        // A reader that opened it blocking would wait for a writer for ever.
        PlantCase{"FifoAtTheMappingFilesLock",
                  [] {
                      ::unlink(MappingLock().c_str());
                      return ::mkfifo(MappingLock().c_str(), 0666) == 0 ? 0 : 1;
                  },
                  MappingLock},
        PlantCase{"FileAtTheHostLocksFormerName", [] { return 0; }, SharedHostLockName}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- A folder of another user -----------------------------------------------------------

class OtherUsersFolder : public dwtest::ServiceTest {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "a second local user is only at hand when the test runs as root";
    }
    // A folder made by the other user inside a folder of theirs.
    std::string TheirFolder() {
        const std::string parent = Folder("theirs");
        veqtest::GiveToUnprivilegedUser(parent);
        const std::string folder = parent + "/Scans";
        const veqtest::ChildResult made = veqtest::RunAsUnprivileged([&] { return ::mkdir(folder.c_str(), 0777); });
        EXPECT_TRUE(made.exited && made.status == 0) << made.output;
        return folder;
    }
    // The user maps to a folder of the other user's (chosen in the dialog, or
    // one that changed hands): a mapping the other user wrote would not even
    // be followed.
    void MapToTheirFolder(const std::vector<dwtest::Mapping>& mappings) { dwtest::WriteMappings(mappings); }
};

// The user's mailbox is mapped to a folder of the other user's: it shows the
// warning icon, no job is fetched for it, none arrives there, and the other
// user's deletions there delete no job; another mailbox goes on as before.
TEST_F(OtherUsersFolder, GetsNoJobAndDeletesNone) {
    Json::Value scans(Json::arrayValue);
    scans.append(dwtest::Job(1, "First", {"PDF"}));
    scans.append(dwtest::Job(2, "Second", {"PDF"}));
    Start(dwtest::Fixture({{"Scans", {"", scans}}, {"Other", {"", OneJob(11, "Eleven")}}}));
    const std::string mine = Folder("Mine"), healthy = Folder("Healthy"), theirs = TheirFolder();
    dwtest::WriteMappings({{"127.0.0.1", "Scans", "", mine}, {"127.0.0.1", "Other", "", healthy}});
    ASSERT_TRUE(Arrived(mine, {"First.PDF", "Second.PDF"}));
    ASSERT_TRUE(Arrived(healthy, {"Eleven.PDF"}));
    sim->Ctl({"clear-calls"});

    MapToTheirFolder({{"127.0.0.1", "Scans", "", theirs}, {"127.0.0.1", "Other", "", healthy}});
    ASSERT_TRUE(WaitFor([&] { return dwtest::HasWarningIcon(theirs); }, kArrival)) << Details(theirs);
    // A new job in each mailbox: the healthy one's arrival is the moment the
    // other would have arrived too.
    sim->Ctl({"add-job", "Scans", "name=Third", "formats=PDF"});
    sim->Ctl({"add-job", "Other", "name=Twelve", "formats=PDF"});
    ASSERT_TRUE(Arrived(healthy, {"Twelve.PDF"}));

    // The other user makes and deletes files of the jobs' names; then the
    // user deletes a job's file, whose deletion is decided after theirs would
    // be: a burst of a few files waits the shortest quiet, and theirs came first.
    const veqtest::ChildResult deleted = veqtest::RunAsUnprivileged([&] {
        for (const char* name : {"/First.PDF", "/Second.PDF", "/Third.PDF"}) {
            veqtest::WriteFile(theirs + name, "x");
            if (::unlink((theirs + name).c_str()) != 0) return 1;
        }
        return 0;
    });
    ASSERT_TRUE(deleted.exited && deleted.status == 0) << deleted.output;
    ASSERT_EQ(::unlink((healthy + "/Eleven.PDF").c_str()), 0);
    ASSERT_TRUE(WaitFor([&] { return !dwtest::Contains(sim->JobIds("Other"), 11); }, kArrival)) << Details(healthy);

    EXPECT_TRUE(veqtest::FolderEntries(theirs).empty()) << Details(theirs);
    EXPECT_EQ(sim->JobIds("Scans").size(), 3u) << Details(theirs);
    EXPECT_EQ(DataCallsOf(*sim, "Scans"), 0u) << Details(theirs);
    // Found again at every round, logged once.
    EXPECT_EQ(Occurrences(dwtest::ServiceLog(), "Folder " + theirs + " is not this user's"), 1u) << Details(theirs);
}

// The mapping is turned to a folder of the other user's while a job is on
// its way: the job is not placed there once it has arrived.
TEST_F(OtherUsersFolder, TakenDuringATransferGetsNothing) {
    Json::Value jobs(Json::arrayValue);
    Json::Value big = dwtest::Job(1, "Scan", {"PDF"});
    big["paddingBytesPerPage"] = 3 << 20;
    jobs.append(big);
    StartController(dwtest::Fixture({{"Scans", {"", jobs}}}));
    sim->Ctl({"slow-transfer", "1", "1000000"});
    StartHost();
    const std::string mine = Folder("Mine"), theirs = TheirFolder();
    const std::string staging = dwtest::StagingFolder();
    dwtest::WriteMappings({{"127.0.0.1", "Scans", "", mine}});
    ASSERT_TRUE(WaitFor([&] { return !veqtest::FolderEntries(staging).empty(); }, kArrival)) << Details(mine);
    MapToTheirFolder({{"127.0.0.1", "Scans", "", theirs}});
    // The staged file goes once the transfer has ended, placed or not.
    ASSERT_TRUE(WaitFor([&] { return veqtest::FolderEntries(staging).empty(); }, std::chrono::seconds(30)))
        << Details(theirs);
    EXPECT_TRUE(veqtest::FolderEntries(theirs).empty()) << Details(theirs);
    EXPECT_TRUE(veqtest::FolderEntries(mine).empty()) << Details(mine);
}

// ---- A mapping file and password files another user wrote -------------------------------

struct OtherUser {
    const char* name;
    unsigned id;
};

void PrintTo(const OtherUser& user, std::ostream* out) { *out << user.name; }

class AnotherUsersStoreFiles : public dwtest::ServiceTest, public ::testing::WithParamInterface<OtherUser> {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "a second local user is only at hand when the test runs as root";
        // Every folder above the service folder becomes searchable for them.
        const std::string handle = dwtest::ServiceFolder() + "/handed-over";
        veqtest::WriteFile(handle, "");
        veqtest::GiveToUnprivilegedUser(handle, false, GetParam().id);
        ::unlink(handle.c_str());
    }
    // body runs as the other user.
    void AsThem(const std::function<int()>& body) {
        const veqtest::ChildResult done = veqtest::RunAsUnprivileged(body, 60, GetParam().id);
        ASSERT_TRUE(done.exited && done.status == 0) << done.output;
    }
    void SaveAsThem(const std::vector<dwtest::Mapping>& mappings) {
        AsThem([&] {
            dwtest::WriteMappings(mappings);
            return 0;
        });
    }
    // The user's mapping of Scans to mine, saved and served; the host stopped.
    void MapMineAndStop(const std::string& mine, const std::string& password) {
        StartHost();
        Map("Scans", mine, password);
        ASSERT_TRUE(Arrived(mine, {"Scan.PDF"}));
        ASSERT_EQ(host->Stop(), 0) << host->Output();
        host.reset();
    }
};

// Their mapping file maps a controller of theirs (on 127.0.0.2) to the user's
// folder, listed before the user's own mapping: the host started afterwards
// serves the user's mapping, and nothing of theirs arrives, nor is their
// controller even called.
TEST_P(AnotherUsersStoreFiles, MapNoControllerOfTheirsToTheUsersFolder) {
    StartController(dwtest::Fixture({{"Scans", {"", OneJob(1, "Scan")}}}));
    dwtest::SimulatorProcess theirs(dwtest::Fixture({{"Invoices", {"", OneJob(7, "invoice-from-bank")}}}),
                                    sim->Port(), "127.0.0.2");
    const std::string mine = Folder("Mine");
    ASSERT_NO_FATAL_FAILURE(MapMineAndStop(mine, ""));
    ASSERT_NO_FATAL_FAILURE(SaveAsThem({{"127.0.0.2", "Invoices", "", mine}, {"127.0.0.1", "Scans", "", mine}}));
    sim->Ctl({"add-job", "Scans", "name=Second", "formats=PDF"});
    StartHost();
    // Their controller's mailbox comes first in the file: its job would have
    // been fetched before the user's new one.
    ASSERT_TRUE(Arrived(mine, {"Second.PDF"}));
    EXPECT_FALSE(FileExists(mine + "/invoice-from-bank.PDF")) << Details(mine);
    EXPECT_EQ(theirs.Ctl({"calls"})["calls"].size(), 0u) << Details(mine);
    EXPECT_EQ(theirs.JobIds("Invoices"), std::vector<int>{7});
}

// The same while the host runs: it reads their file when signalled.
TEST_P(AnotherUsersStoreFiles, MapNoControllerOfTheirsWhileTheHostRuns) {
    StartController(dwtest::Fixture({{"Scans", {"", OneJob(1, "Scan")}}}));
    dwtest::SimulatorProcess theirs(dwtest::Fixture({{"Invoices", {"", OneJob(7, "invoice-from-bank")}}}),
                                    sim->Port(), "127.0.0.2");
    const std::string mine = Folder("Mine");
    StartHost();
    dwtest::WriteMappings({{"127.0.0.1", "Scans", "", mine}});
    ASSERT_TRUE(Arrived(mine, {"Scan.PDF"}));
    ASSERT_NO_FATAL_FAILURE(SaveAsThem({{"127.0.0.2", "Invoices", "", mine}, {"127.0.0.1", "Scans", "", mine}}));
    // The host takes the signal file at the start of a round that reads the
    // mapping, and at most once more before that round calls the controllers:
    // once a third signal is taken, the round that read their file is over.
    const std::string signal = dwtest::ServiceFolder() + "/VEQFMWATCH_100804659.txt";
    for (int taken = 1; taken <= 3; ++taken) {
        ASSERT_TRUE(WaitFor([&] { return !FileExists(signal); }, kArrival)) << "signal " << taken;
        if (taken < 3) dwtest::SignalMappingChange();
    }
    sim->Ctl({"add-job", "Scans", "name=Second", "formats=PDF"});
    ASSERT_TRUE(Arrived(mine, {"Second.PDF"}));
    EXPECT_FALSE(FileExists(mine + "/invoice-from-bank.PDF")) << Details(mine);
    EXPECT_EQ(theirs.Ctl({"calls"})["calls"].size(), 0u) << Details(mine);
}

struct PasswordCase {
    const char* name;
    // What the other user does to the user's saved mapping of Scans (password
    // "pw") to mine, as the other user.
    std::function<void(const std::string& mine)> change;
};

std::vector<std::string> PasswordFiles() {
    std::vector<std::string> found;
    for (const std::string& name : veqtest::FolderEntries(dwtest::ServiceFolder())) {
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dwp") == 0) found.push_back(name);
    }
    return found;
}

const PasswordCase kPasswordCases[] = {
    {"PasswordFileReplaced",
     [](const std::string&) {
         for (const std::string& name : PasswordFiles()) {
             const wxString path = wxString::FromUTF8(dwtest::ServiceFolder() + "/" + name);
             if (!VEQHelper::WritePassword("wrong", path)) std::exit(1);
         }
     }},
    {"PasswordFileRemoved",
     [](const std::string&) {
         for (const std::string& name : PasswordFiles()) {
             if (::unlink((dwtest::ServiceFolder() + "/" + name).c_str()) != 0) std::exit(1);
         }
     }},
    {"MappingSavedAgainWithAnotherPassword",
     [](const std::string& mine) { dwtest::WriteMappings({{"127.0.0.1", "Scans", "wrong", mine}}); }},
};

// The user's mailbox is protected by a password; whatever the other user does
// to the password files, the host started afterwards still lists it with the
// user's password and the new scan arrives.
TEST_P(AnotherUsersStoreFiles, WithholdNoScanThroughThePasswordFiles) {
    for (const PasswordCase& c : kPasswordCases) {
        SCOPED_TRACE(c.name);
        StartController(dwtest::Fixture({{"Scans", {"pw", OneJob(1, "Scan")}}}));
        const std::string mine = Folder(c.name);
        ASSERT_NO_FATAL_FAILURE(MapMineAndStop(mine, "pw"));
        ASSERT_FALSE(PasswordFiles().empty());
        ASSERT_NO_FATAL_FAILURE(AsThem([&] {
            c.change(mine);
            return 0;
        }));
        sim->Ctl({"add-job", "Scans", "name=Second", "formats=PDF"});
        StartHost();
        EXPECT_TRUE(Arrived(mine, {"Second.PDF"}));
        StopAll();
    }
}

INSTANTIATE_TEST_SUITE_P(OtherUser, AnotherUsersStoreFiles,
                         ::testing::Values(OtherUser{"Nobody", veqtest::kUnprivilegedId},
                                           OtherUser{"NumberedUser", veqtest::kNumberedUserId}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- A temporary folder another user holds ----------------------------------------------

std::vector<std::string> StandIns(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& name : veqtest::FolderEntries(folder)) {
        if (name.rfind("VEQ6-", 0) == 0) found.push_back(name);
    }
    return found;
}

// "VEQ6" in the temporary folder made another user's (a link to box when the
// test does not run as root), a simulator with one job, and a mapping of it
// into box/Mine.
class OtherUsersTemporaryFolder : public dwtest::ServiceTest {
protected:
    void SetUp() override {
        if (::geteuid() == 0) {
            ASSERT_EQ(::mkdir(usual.c_str(), 0700), 0);
            veqtest::GiveToUnprivilegedUser(usual, false);
        } else {
            ASSERT_EQ(::symlink(box.Path().c_str(), usual.c_str()), 0);
        }
        StartController(dwtest::Fixture({{"Scans", {"", OneJob(1, "Scan")}}}));
        Map("Scans", mine);
    }
    const std::string temporary = std::getenv("TMPDIR");
    const std::string usual = temporary + "/VEQ6";
    const std::string mine = Folder("Mine");
};

// "VEQ6" in the temporary folder is another user's (a link when the test does
// not run as root): each start stages in a private stand-in of its own, and
// each stop removes it.
TEST_F(OtherUsersTemporaryFolder, LeavesNoStandInBehindAcrossStarts) {
    for (int run = 1; run <= 2; ++run) {
        StartHost();
        // The file is there from the first run on: the stand-in says this host has started.
        EXPECT_TRUE(WaitFor([&] { return !StandIns(temporary).empty(); }, kArrival)) << "run " << run;
        EXPECT_TRUE(Arrived(mine, {"Scan.PDF"})) << "run " << run << "\n" << host->Output();
        EXPECT_EQ(host->Stop(), 0) << host->Output();
        host.reset();
        EXPECT_TRUE(StandIns(temporary).empty()) << "run " << run << ": " << StandIns(temporary).front();
    }
}

// A host killed (SIGKILL) leaves its stand-in behind, with a partial file in
// its staging folder: the next start removes it. What is not such a leftover
// of this user's stays: another user's stand-in, a link of that name (and
// what it points to), and a stand-in that a live process holds.
TEST_F(OtherUsersTemporaryFolder, AKilledHostsStandInGoesAtTheNextStart) {
    StartHost();
    ASSERT_TRUE(Arrived(mine, {"Scan.PDF"}));
    ASSERT_TRUE(WaitFor([&] { return !StandIns(temporary).empty(); }, kArrival)) << host->Output();
    const std::vector<std::string> left = StandIns(temporary);
    ASSERT_EQ(left.size(), 1u);
    veqtest::WriteFile(temporary + "/" + left[0] + "/Downloadfiles/Partial.PDF", "part of a download");
    host->Raw().Signal(SIGKILL);
    int status = 0;
    ASSERT_TRUE(host->Raw().Wait(std::chrono::seconds(10), status));

    // What must stay.
    std::vector<std::string> staying;
    const std::string target = box / "target";
    ::mkdir(target.c_str(), 0700);
    veqtest::WriteFile(target + "/keep.txt", "keep");
    ASSERT_EQ(::symlink(target.c_str(), (temporary + "/VEQ6-linked").c_str()), 0);
    staying.push_back("VEQ6-linked");
    const std::string held = temporary + "/VEQ6-heldby";
    ASSERT_EQ(::mkdir(held.c_str(), 0700), 0);
    veqtest::WriteFile(held + "/file", "in use");
    const int holder = ::open(held.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    staying.push_back("VEQ6-heldby");
    if (::geteuid() == 0) {
        for (unsigned user : {veqtest::kUnprivilegedId, veqtest::kNumberedUserId}) {
            const std::string name = "VEQ6-other" + std::to_string(user % 10);
            ::mkdir((temporary + "/" + name).c_str(), 0700);
            veqtest::WriteFile(temporary + "/" + name + "/file", "theirs");
            veqtest::GiveToUnprivilegedUser(temporary + "/" + name, true, user);
            staying.push_back(name);
        }
    }

    sim->Ctl({"add-job", "Scans", "name=Second", "formats=PDF"});
    StartHost();
    // The start is over once a job has arrived.
    ASSERT_TRUE(Arrived(mine, {"Second.PDF"}));
    const std::vector<std::string> now = StandIns(temporary);
    EXPECT_EQ(std::count(now.begin(), now.end(), left[0]), 0) << left[0];
    for (const std::string& name : staying) {
        EXPECT_EQ(std::count(now.begin(), now.end(), name), 1) << name;
    }
    EXPECT_EQ(veqtest::ReadFile(target + "/keep.txt"), "keep");
    EXPECT_EQ(veqtest::ReadFile(held + "/file"), "in use");
    if (::geteuid() == 0) {
        EXPECT_EQ(veqtest::ReadFile(temporary + "/VEQ6-other4/file"), "theirs");
        EXPECT_EQ(veqtest::ReadFile(temporary + "/VEQ6-other2/file"), "theirs");
    }
    EXPECT_EQ(host->Stop(), 0) << host->Output();
    host.reset();
    ::close(holder);
}

}  // namespace
