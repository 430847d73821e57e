// The folder-mapping service at scale: 2,000 and then 10,000 small jobs of one
// mailbox placed by dropwell-host from a zelto-sim program into an empty
// mapped folder, each in a run of its own (own service folder and home); then,
// in the larger run, 5,000 of the files deleted at once and the time until the
// controller has deleted their jobs, and the host's peak memory. A burst that
// large is held for the longest quiet after its last deletion (a folder being
// removed may pause for seconds), so the whole time is that quiet and more:
// the target is on the time after the quiet. The cost of a
// job should not grow with the jobs already placed: 10,000 jobs should take at
// most 6 times as long as 2,000 (5 would be linear).
#include "BenchSupport.h"
#include "DeletionHold.h"
#include "ServiceHarness.h"
#include "TestSupport.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kSmallRun = 2000;
constexpr int kLargeRun = 10000;
constexpr int kDeletions = 5000;
constexpr double kGrowthTarget = 6.0;
constexpr double kAfterQuietTargetSeconds = 3.0;
constexpr long kMemoryTargetKiB = 64 * 1024;
const char kMailbox[] = "Scans";

using dwbench::Clock;
using dwbench::Executable;
using dwbench::Load;
using dwbench::PeakKiB;
using dwbench::Seconds;

// The jobs the controller holds in mailbox, from its count of them: the
// benchmark polls it every 50 ms while the deletions are mirrored, and a
// listing of every job at each poll would load the simulator it measures.
size_t JobCount(dwtest::SimulatorProcess& sim, const std::string& mailbox) {
    const Json::Value answer = sim.Ctl({"mailboxes"});
    for (const Json::Value& box : answer["mailboxes"]) {
        if (box["name"].asString() == mailbox) return box["jobs"].asUInt();
    }
    return SIZE_MAX;
}

size_t JobFiles(const std::string& folder) {
    size_t count = 0;
    for (const std::string& name : veqtest::FolderEntries(folder)) count += name.rfind("Job", 0) == 0;
    return count;
}

// One run in this process: jobs placed, then (deletions > 0) that many deleted.
// Prints "placed <s>", "deleted <s> <s after the last deletion>" and "peak
// <KiB>" lines for the parent.
int RunOnce(int jobs, int deletions) {
    const std::string work = veqtest::SandboxDir();
    const std::string folder = work + "/mapped";
    ::mkdir(folder.c_str(), 0755);
    Json::Value list(Json::arrayValue);
    for (int j = 0; j < jobs; ++j) list.append(dwtest::Job(1000 + j, "Job" + std::to_string(j), {"PDF"}));
    dwtest::SimulatorProcess sim(dwtest::Fixture({{kMailbox, {"", list}}}));
    dwtest::HostProcess host(sim.Port());
    host.Start();
    const auto start = Clock::now();
    dwtest::WriteMappings({{"127.0.0.1", kMailbox, "", folder}});
    if (!veqtest::WaitFor([&] { return JobFiles(folder) == static_cast<size_t>(jobs); }, std::chrono::minutes(15),
                          std::chrono::milliseconds(20))) {
        std::printf("failed: %zu of %d jobs placed\n", JobFiles(folder), jobs);
        return 1;
    }
    std::printf("placed %.3f\n", Seconds(start));
    if (deletions > 0) {
        const auto deleting = Clock::now();
        for (int j = 0; j < deletions; ++j) ::unlink((folder + "/Job" + std::to_string(j) + ".PDF").c_str());
        const auto lastDeleted = Clock::now();
        const size_t left = static_cast<size_t>(jobs - deletions);
        if (!veqtest::WaitFor([&] { return JobCount(sim, kMailbox) <= left; }, std::chrono::minutes(5),
                              std::chrono::milliseconds(50))) {
            std::printf("failed: %zu jobs left on the controller, %zu expected\n", JobCount(sim, kMailbox), left);
            return 1;
        }
        std::printf("deleted %.3f %.3f\n", Seconds(deleting), Seconds(lastDeleted));
    }
    std::printf("peak %ld\n", PeakKiB(host.Raw().Pid()));
    const int stopped = host.Stop();
    std::printf("host exit %d\n", stopped);
    return 0;
}

struct Figures {
    double placed = -1, deleted = -1, afterLastDeletion = -1;
    long peakKiB = -1;
};

// Runs this program for one run with a service folder, home and temporary folder of its own.
bool Run(const std::string& work, int jobs, int deletions, Figures& figures) {
    const std::string base = work + "/run-" + std::to_string(jobs);
    for (const std::string& folder : {base, base + "/home", base + "/tmp"}) ::mkdir(folder.c_str(), 0700);
    const auto result = veqtest::RunProgram(
        {Executable(), "--run", std::to_string(jobs), std::to_string(deletions)},
        {{"VEQ_ROOT", base + "/root"}, {"HOME", base + "/home"}, {"TMPDIR", base + "/tmp"}}, 1800);
    std::string line;
    for (size_t at = 0; at < result.output.size();) {
        size_t end = result.output.find('\n', at);
        if (end == std::string::npos) end = result.output.size();
        line = result.output.substr(at, end - at);
        at = end + 1;
        std::sscanf(line.c_str(), "placed %lf", &figures.placed);
        std::sscanf(line.c_str(), "deleted %lf %lf", &figures.deleted, &figures.afterLastDeletion);
        std::sscanf(line.c_str(), "peak %ld", &figures.peakKiB);
    }
    if (!result.exited || result.status != 0 || figures.placed < 0) {
        std::printf("run of %d jobs failed:\n%s\n", jobs, result.output.c_str());
        return false;
    }
    return true;
}

const char* Verdict(bool met) { return met ? "MET" : "MISSED"; }

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--run") == 0) return RunOnce(std::atoi(argv[2]), std::atoi(argv[3]));
    if (!std::getenv("VEQ_BUILD_DIR")) {
        const std::string exe = Executable();
        ::setenv("VEQ_BUILD_DIR", (exe.substr(0, exe.rfind('/')) + "/..").c_str(), 1);
    }
    const std::string work = veqtest::SandboxDir() + "/dropwell-scale-bench";
    ::mkdir(work.c_str(), 0755);
    std::printf("load average before: %s\n", Load().c_str());
    Figures small, large;
    if (!Run(work, kSmallRun, 0, small) || !Run(work, kLargeRun, kDeletions, large)) return 1;
    const double growth = large.placed / small.placed;
    std::printf("placed: %d jobs in %.2f s, %d jobs in %.2f s: %.1f x (target <= %.0f) %s\n", kSmallRun, small.placed,
                kLargeRun, large.placed, growth, kGrowthTarget, Verdict(growth <= kGrowthTarget));
    // The quiet the service's hold waits for after the last deletion of such a burst.
    const double quiet =
        std::chrono::duration<double>(DeletionHold().QuietFor(kDeletions)).count();
    const double afterQuiet = large.afterLastDeletion - quiet;
    std::printf("%d deletions mirrored on the controller in %.2f s in all, %.2f s after the last one; after the "
                "burst's quiet of %.0f s: %.2f s (target < %.0f s) %s\n",
                kDeletions, large.deleted, large.afterLastDeletion, quiet, afterQuiet, kAfterQuietTargetSeconds,
                Verdict(large.deleted >= 0 && afterQuiet < kAfterQuietTargetSeconds));
    std::printf("host peak memory: %.1f MiB with %d jobs, %.1f MiB with %d jobs (target < 64) %s\n",
                small.peakKiB / 1024.0, kSmallRun, large.peakKiB / 1024.0, kLargeRun,
                Verdict(large.peakKiB >= 0 && large.peakKiB < kMemoryTargetKiB));
    std::printf("load average after: %s\n", Load().c_str());
    return 0;
}
