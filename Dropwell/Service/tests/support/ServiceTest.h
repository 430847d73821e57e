// The fixture the service's end-to-end tests share: a folder of the test's
// own for mapped folders, a simulator and a host (one way to start them), one
// wait for jobs to arrive, and one "caught up" marker; the host stopped (and
// its clean exit checked) at the end.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ServiceHarness.h"
#include "TestSupport.h"

namespace dwtest {

// How long a job, a deletion or a folder's change may take to show on a busy
// machine (several test programs and sanitizers at once).
constexpr auto kArrival = std::chrono::seconds(30);

using HostEnv = std::vector<std::pair<std::string, std::string>>;

inline bool Contains(const std::vector<int>& ids, int id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// How many calls of function the controller took.
inline size_t Calls(SimulatorProcess& sim, const std::string& function) {
    return sim.Ctl({"calls", function})["calls"].size();
}

// How many calls of function whose argument name had value.
inline size_t CallsWith(SimulatorProcess& sim, const std::string& function, const std::string& name,
                        const std::string& value) {
    size_t count = 0;
    const Json::Value answer = sim.Ctl({"calls", function});
    for (const auto& call : answer["calls"]) {
        for (const auto& argument : call["arguments"]) {
            if (argument[0].asString() == name && argument[1].asString() == value) ++count;
        }
    }
    return count;
}

// Whether any mailbox of the controller holds job id.
inline bool HasJob(SimulatorProcess& sim, int id) {
    const Json::Value answer = sim.Ctl({"jobs"});
    for (const Json::Value& job : answer["jobs"]) {
        if (job["id"].asInt() == id) return true;
    }
    return false;
}

class ServiceTest : public ::testing::Test {
protected:
    // ---- Starting ------------------------------------------------------------------------

    // A simulator serving fixture, and a host on it.
    void Start(const Json::Value& fixture, const HostEnv& env = {}) {
        StartController(fixture);
        StartHost(env);
    }
    // The simulator alone: for a fault set up before the host starts.
    void StartController(const Json::Value& fixture) {
        sim = std::make_unique<SimulatorProcess>(fixture);
        m_markers.clear();  // job ids begin anew
    }
    // A host (again) on the simulator's port.
    void StartHost(const HostEnv& env = {}) {
        host = std::make_unique<HostProcess>(sim->Port(), env);
        host->Start();
    }
    // The host stopped (its clean end checked), the controller's calls
    // forgotten, and a host started again.
    void RestartHost() {
        ASSERT_EQ(host->Stop(), 0) << host->Output();
        sim->Ctl({"clear-calls"});
        StartHost();
    }
    // Host and simulator stopped: for a table whose cases each start their own.
    void StopAll() {
        if (host) {
            EXPECT_EQ(host->Stop(), 0) << host->Output();
        }
        host.reset();
        sim.reset();
    }
    // Mailbox (of the controller at 127.0.0.1) mapped to folder, alone.
    void Map(const std::string& mailbox, const std::string& folder, const std::string& password = "") {
        WriteMappings({{"127.0.0.1", mailbox, password, folder}});
    }

    // A folder below the test's own, made when missing.
    std::string Folder(const std::string& relative) {
        const std::string path = box / relative;
        ::mkdir(path.c_str(), 0755);
        return path;
    }
    std::string Details(const std::string& folder) { return FolderAndLog(folder); }

    // ---- Waiting -------------------------------------------------------------------------

    // The one arrival wait: every path (relative to folder: a file, or a page
    // in its page folder) is in folder, and folder shows the ok icon (its
    // mailboxes were listed and compared with it). Fails with the folder's
    // names and the service's log after kArrival.
    ::testing::AssertionResult Arrived(const std::string& folder, const std::vector<std::string>& paths) {
        return Arrival(folder, [&] {
            for (const std::string& path : paths) {
                if (!veqtest::FileExists(folder + "/" + path)) return false;
            }
            return true;
        });
    }
    // The same for a folder that holds exactly entries names a user sees: a
    // hidden part file or page-folder build under way is no arrival yet.
    ::testing::AssertionResult Arrived(const std::string& folder, size_t entries) {
        return Arrival(folder, [&] {
            const std::vector<std::string> names = veqtest::FolderEntries(folder);
            return static_cast<size_t>(std::count_if(names.begin(), names.end(), [](const std::string& name) {
                       return name[0] != '.';
                   })) == entries;
        });
    }

    // The one "caught up" marker. A job added to mailbox arrives in folder
    // (mapped to it), then its file is deleted; done once its job is gone on
    // the controller, or its file is back. Then:
    //  - every job event, fetch and placement the service had before is done:
    //    one worker handles them in the order they came, and a placement into
    //    a folder waits while deletions are held there (a comparison of a
    //    folder with its mailbox still to come, as for a folder made again,
    //    is not covered: wait for its files);
    //  - every deletion seen in folder before the marker's is decided,
    //    whatever the size of its burst: the hold keeps a folder's deletions
    //    together for as long as they keep coming, and decides them in the
    //    order seen, handing each on to its controller's queue, which sends
    //    them one at a time in that order; the marker's deletion joins the
    //    burst still held there (or starts one after it was decided), so its
    //    job goes only after every earlier one was sent or kept (one resting
    //    after a failed call, or waiting for its connection, is passed by
    //    later ones: it was decided, not yet sent); and a burst dropped as a
    //    whole (a removal that failed, one too large, changes lost) drops the
    //    marker's too, whose file then comes back. Such a marker is then
    //    deleted on the controller, and its file goes.
    // It says nothing of deletions in other folders: a burst's quiet grows
    // with its size, so a larger burst elsewhere is decided after the
    // marker's; and one in a folder above or below (a page folder) is due
    // with the marker's, decided just before or just after it. Wait for their
    // own outcome instead. For a folder removed as a whole, take the marker
    // in a mapped folder of its own: the hold dropped what it held in the
    // folder when its watch ended, which the watcher reports before any later
    // change (a burst the hold failed to drop would still be decided later).
    // The marker's job is looked at before it is fetched: its arrival may
    // write the service's write probe into folder. Its calls are left out of
    // JobCalls and JobsDeleted. It takes a while (the quiet of its burst, a
    // listing): a job's file removed in error may be fetched again meanwhile,
    // so a file that must have stayed is judged by its inode, not its name.
    ::testing::AssertionResult CaughtUp(const std::string& mailbox, const std::string& folder) {
        const std::string name = "Caught up " + std::to_string(++m_markerCount);
        const int id = sim->Ctl({"add-job", mailbox, "name=" + name, "formats=PDF"})["id"].asInt();
        m_markers.insert(id);
        const std::string file = folder + "/" + name + ".PDF";
        if (!veqtest::WaitFor([&] { return veqtest::FileExists(file); }, kArrival)) {
            return ::testing::AssertionFailure() << "the marker " << name << " did not arrive\n" << Details(folder);
        }
        if (::unlink(file.c_str()) != 0) {
            return ::testing::AssertionFailure() << "the marker " << name << " could not be deleted\n"
                                                 << Details(folder);
        }
        const bool decided = veqtest::WaitFor(
            [&] { return !dwtest::HasJob(*sim, id) || veqtest::FileExists(file); }, kArrival, std::chrono::milliseconds(50));
        if (!decided) {
            return ::testing::AssertionFailure() << "the marker " << name << "'s deletion was not decided\n"
                                                 << Details(folder);
        }
        // Kept with its burst: the marker leaves as a job deleted on the
        // controller does, so that the mailbox and the folder are as before.
        if (dwtest::HasJob(*sim, id)) {
            sim->Ctl({"delete-job", std::to_string(id)});
            if (!veqtest::WaitFor([&] { return !veqtest::FileExists(file); }, kArrival)) {
                return ::testing::AssertionFailure() << "the marker " << name << " kept with its burst stayed\n"
                                                     << Details(folder);
            }
        }
        return ::testing::AssertionSuccess();
    }

    // ---- The controller ------------------------------------------------------------------

    // How many calls of function the controller took about the test's own
    // jobs: the markers' left out.
    size_t JobCalls(const std::string& function) {
        size_t count = 0;
        const Json::Value answer = sim->Ctl({"calls", function});
        for (const auto& call : answer["calls"]) {
            bool marker = false;
            for (const auto& argument : call["arguments"]) {
                if (argument[0].asString() == "jobId") {
                    marker = m_markers.count(std::atoi(argument[1].asString().c_str())) > 0;
                }
            }
            if (!marker) ++count;
        }
        return count;
    }
    // The jobs deleted on the controller at the service's request, the markers' left out.
    size_t JobsDeleted() { return JobCalls("SCAN_deleteJobInMailbox"); }
    bool HasJob(int id) { return dwtest::HasJob(*sim, id); }

    void TearDown() override {
        if (host) {
            EXPECT_EQ(host->Stop(), 0);
        }
    }

    veqtest::TempDir box;
    std::unique_ptr<SimulatorProcess> sim;
    std::unique_ptr<HostProcess> host;

private:
    template <typename There>
    ::testing::AssertionResult Arrival(const std::string& folder, There there) {
        if (veqtest::WaitFor([&] { return there() && HasOkIcon(folder); }, kArrival)) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << (HasOkIcon(folder) ? "" : "no ok icon; ") << Details(folder);
    }

    std::set<int> m_markers;  // the markers' job ids
    int m_markerCount = 0;
};

}  // namespace dwtest
