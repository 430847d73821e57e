// Mailboxes past one frame of the controller's protocol: 20,000 and 100,000
// small jobs of one mailbox placed by dropwell-host from a zelto-sim program
// into an empty mapped folder, each run in a child process of its own (own
// service folder and home): the time until every file is placed and the host's
// peak memory; then the host started again over the placed jobs (records read,
// the whole mailbox listed) and its peak. From the two runs, the host's memory
// per job, which should grow no faster than the jobs: at most kPerJobTargetKiB
// a job (2.3 KiB before job lists were paged). Then, in this process, listings
// of the 100,000 jobs through the SDK: the time of one and the heap its list
// holds per job.
#include "BenchSupport.h"
#include "ServiceHarness.h"
#include "TestSupport.h"

#include <vellora.h>

#include <malloc.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kSmallRun = 20000;
constexpr int kLargeRun = 100000;
constexpr int kListings = 5;
constexpr double kPerJobTargetKiB = 2.3;
const char kMailbox[] = "Scans";

using dwbench::Clock;
using dwbench::Seconds;

Json::Value SmallJobs(int count) {
    Json::Value list(Json::arrayValue);
    for (int j = 0; j < count; ++j) {
        Json::Value job = dwtest::Job(1000 + j, "Job" + std::to_string(j), {"PDF"});
        job["width"] = 32;
        job["height"] = 32;
        list.append(job);
    }
    return list;
}

// One run in this process: prints "placed <s>" and "peak <KiB>" lines for the parent.
int RunOnce(int jobs) {
    const std::string folder = veqtest::SandboxDir() + "/mapped";
    ::mkdir(folder.c_str(), 0755);
    dwtest::SimulatorProcess sim(dwtest::Fixture({{kMailbox, {"", SmallJobs(jobs)}}}));
    dwtest::HostProcess host(sim.Port());
    host.Start();
    const auto start = Clock::now();
    dwtest::WriteMappings({{"127.0.0.1", kMailbox, "", folder}});
    auto placed = [&] { return veqtest::FolderEntries(folder).size(); };
    if (!veqtest::WaitFor([&] { return placed() >= static_cast<size_t>(jobs); }, std::chrono::minutes(20),
                          std::chrono::milliseconds(500))) {
        std::printf("failed: %zu of %d jobs placed\n", placed(), jobs);
        return 1;
    }
    std::printf("placed %.3f\n", Seconds(start));
    std::printf("peak %ld\n", dwbench::PeakKiB(host.Raw().Pid()));
    std::printf("host exit %d\n", host.Stop());

    // Started again: the host reads its records and lists the whole mailbox;
    // a scan added then arrives once that is done.
    dwtest::HostProcess again(sim.Port());
    again.Start();
    sim.Ctl({"add-job", kMailbox, "name=Later", "formats=PDF", "width=32", "height=32"});
    if (!veqtest::WaitFor([&] { return veqtest::FileExists(folder + "/Later.PDF"); }, std::chrono::minutes(5),
                          std::chrono::milliseconds(200))) {
        std::printf("failed: the scan after the restart did not arrive\n");
        return 1;
    }
    std::printf("restart peak %ld\n", dwbench::PeakKiB(again.Raw().Pid()));
    std::printf("host exit %d\n", again.Stop());
    return 0;
}

struct Figures {
    double placed = -1;
    long peakKiB = -1, restartPeakKiB = -1;
};

bool Run(const std::string& work, int jobs, Figures& figures) {
    const std::string base = work + "/run-" + std::to_string(jobs);
    for (const std::string& folder : {base, base + "/home", base + "/tmp"}) ::mkdir(folder.c_str(), 0700);
    const auto result = veqtest::RunProgram({dwbench::Executable(), "--run", std::to_string(jobs)},
                                            {{"VEQ_ROOT", base + "/root"}, {"HOME", base + "/home"},
                                             {"TMPDIR", base + "/tmp"}},
                                            2400);
    for (size_t at = 0; at < result.output.size();) {
        size_t end = result.output.find('\n', at);
        if (end == std::string::npos) end = result.output.size();
        const std::string line = result.output.substr(at, end - at);
        at = end + 1;
        std::sscanf(line.c_str(), "placed %lf", &figures.placed);
        std::sscanf(line.c_str(), "peak %ld", &figures.peakKiB);
        std::sscanf(line.c_str(), "restart peak %ld", &figures.restartPeakKiB);
    }
    if (!result.exited || result.status != 0 || figures.placed < 0 || figures.restartPeakKiB < 0) {
        std::printf("run of %d jobs failed:\n%s\n", jobs, result.output.c_str());
        return false;
    }
    return true;
}

// Listings of kLargeRun jobs through the SDK in this process.
bool MeasureListing() {
    dwtest::SimulatorProcess sim(dwtest::Fixture({{kMailbox, {"", SmallJobs(kLargeRun)}}}));
    VelloraServerHandle* handle = nullptr;
    if (INIT_connectUTF8("127.0.0.1", "guest", "", "Veqora", "", "trpc", sim.Port(), -1, 1, 1, 0, &handle, 0) != 0) {
        std::printf("listing: no connection\n");
        return false;
    }
    VelloraScanSession session{};
    SCAN_openSession(handle, &session, 0);
    double best = 1e9;
    long heldBytes = 0;
    int count = 0;
    auto heapBytes = [] {
        const struct mallinfo2 m = ::mallinfo2();
        return static_cast<long>(m.uordblks + m.hblkhd);
    };
    for (int i = 0; i < kListings; ++i) {
        const long before = heapBytes();
        ScanJobList* list = nullptr;
        const auto start = Clock::now();
        const int rc = SCAN_getJobListInMailbox(&session, kMailbox, "", &list, 0);
        const double took = Seconds(start);
        if (rc != 0 || !list) {
            std::printf("listing failed: %d\n", rc);
            INIT_disconnect(handle, 0);
            return false;
        }
        best = std::min(best, took);
        count = list->count;
        if (i == 0) heldBytes = heapBytes() - before;
        SCAN_freeScanJobList(list, 0);
    }
    SCAN_closeSession(&session, 0);
    INIT_disconnect(handle, 0);
    std::printf("SDK listing of %d jobs: %.3f s (best of %d), the list holds %.0f bytes a job\n", count, best,
                kListings, heldBytes / static_cast<double>(count));
    return true;
}

const char* Verdict(bool met) { return met ? "MET" : "MISSED"; }

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--run") == 0) return RunOnce(std::atoi(argv[2]));
    if (!std::getenv("VEQ_BUILD_DIR")) {
        const std::string exe = dwbench::Executable();
        ::setenv("VEQ_BUILD_DIR", (exe.substr(0, exe.rfind('/')) + "/..").c_str(), 1);
    }
    const std::string work = veqtest::SandboxDir() + "/dropwell-listing-bench";
    ::mkdir(work.c_str(), 0755);
    std::printf("load average before: %s\n", dwbench::Load().c_str());
    Figures small, large;
    if (!Run(work, kSmallRun, small) || !Run(work, kLargeRun, large)) return 1;
    std::printf("placed: %d jobs in %.1f s, %d jobs in %.1f s\n", kSmallRun, small.placed, kLargeRun, large.placed);
    const struct {
        const char* when;
        long small, large;
    } peaks[] = {{"placing every job", small.peakKiB, large.peakKiB},
                 {"started again over the placed jobs", small.restartPeakKiB, large.restartPeakKiB}};
    for (const auto& p : peaks) {
        const double perJob = (p.large - p.small) / static_cast<double>(kLargeRun - kSmallRun);
        std::printf("host peak memory %s: %.1f MiB with %d jobs, %.1f MiB with %d jobs: %.2f KiB a job "
                    "(target <= %.1f) %s\n",
                    p.when, p.small / 1024.0, kSmallRun, p.large / 1024.0, kLargeRun, perJob, kPerJobTargetKiB,
                    Verdict(perJob <= kPerJobTargetKiB));
    }
    if (!MeasureListing()) return 1;
    std::printf("load average after: %s\n", dwbench::Load().c_str());
    return 0;
}
