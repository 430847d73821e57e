// The folder-mapping service against rsync and two minimal clients, in the
// same run: 1,000 jobs of about 1 MiB across 10 mailboxes of a zelto-sim
// program mirrored into empty folders by
//   - the service: a dropwell-host of its own (own service folder, home and
//     temporary folder, so a fresh record), timed from the mapping's save
//     until every file is there;
//   - rsync from an rsync daemon on 127.0.0.1 serving a tree of the same
//     bytes: like the service it takes the bytes from another process over a
//     loopback TCP connection and writes each file under a temporary name
//     that it renames (rsync's local mode would copy through a pipe instead);
//   - the serial client (fetch, write, rename each job in turn) and the
//     client fetching ahead (writes job N while fetching the next ones, at
//     most four ahead), for reference (see ReferenceClients.h).
// The first write into memory never written before costs several times a
// later one, so whichever side ran first would pay: the sides run in turn,
// each from empty folders, in an order rotated every round, VEQ_BENCH_ROUNDS
// rounds (3 at least), after a first fetch that is not counted; each side's
// minimum and median are reported, the targets compare the medians.
// Then the time from a file's deletion to its job's deletion on the
// controller, for 100 files deleted ten at a time (one per mailbox), the
// host's peak memory and how long its stop takes. The service holds each
// deletion for a second before it mirrors it (a folder deleted as a whole
// must delete no job), so the targets are that hold plus the time to act on it.
#include "ReferenceClients.h"
#include "ServiceHarness.h"
#include "TestSupport.h"

#include <vellora.h>

#include <arpa/inet.h>
#include <limits.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kMailboxes = 10;
constexpr int kJobsPerMailbox = 100;
constexpr int kDeletions = 100;
constexpr int kLeastRounds = 3;
constexpr double kRsyncRatioTarget = 0.8;
constexpr double kSerialRatioTarget = 1.1;
constexpr double kHoldMs = 1000;
constexpr double kMedianTargetMs = kHoldMs + 100;
constexpr double kWorstTargetMs = 2000;
constexpr long kMemoryTargetKiB = 64 * 1024;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

std::string Load() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen + " (" + std::to_string(std::thread::hardware_concurrency()) +
           " processors)";
}

std::string MailboxName(int m) {
    return "Box" + std::to_string(m);
}

std::vector<std::string> MailboxNames() {
    std::vector<std::string> names;
    for (int m = 0; m < kMailboxes; ++m) names.push_back(MailboxName(m));
    return names;
}

int JobId(int m, int j) {
    return 1000 + m * kJobsPerMailbox + j;
}

std::string Executable() {
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    return std::string(path, n > 0 ? static_cast<size_t>(n) : 0);
}

// Deletion events of the controller, as the SDK reports them to this process.
std::mutex g_eventsLock;
std::condition_variable g_eventsChanged;
std::map<int, Clock::time_point> g_deleted;

void OnScanEvent(VelloraScanEventEx* event) {
    if (!event || event->type != 1) return;
    std::lock_guard<std::mutex> lock(g_eventsLock);
    g_deleted.emplace(event->jobId, Clock::now());
    g_eventsChanged.notify_all();
}

long PeakKiB(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        long kib = 0;
        if (std::sscanf(line.c_str(), "VmHWM: %ld kB", &kib) == 1) return kib;
    }
    return -1;
}

// Files (not hidden ones: those are under way) in every mailbox's folder.
bool AllNamed(const std::string& root) {
    for (int m = 0; m < kMailboxes; ++m) {
        size_t named = 0;
        for (const auto& name : veqtest::FolderEntries(root + "/" + MailboxName(m))) named += name[0] != '.';
        if (named != kJobsPerMailbox) return false;
    }
    return true;
}

uint64_t BytesIn(const std::string& root) {
    uint64_t bytes = 0;
    for (int m = 0; m < kMailboxes; ++m) {
        const std::string folder = root + "/" + MailboxName(m);
        for (const auto& name : veqtest::FolderEntries(folder)) {
            struct stat st;
            if (name[0] != '.' && ::stat((folder + "/" + name).c_str(), &st) == 0) {
                bytes += static_cast<uint64_t>(st.st_size);
            }
        }
    }
    return bytes;
}

// Mirrors every mailbox into destination with a host of its own and prints
// "synced <seconds>" (from the mapping's save to the last file).
int ServiceRun(int port, const std::string& destination) {
    dwtest::HostProcess host(port);
    host.Start();
    if (!veqtest::WaitFor([] { return dwtest::ServiceLog().find("Dropwell started") != std::string::npos; },
                          std::chrono::seconds(30))) {
        std::printf("the host did not start\n");
        return 1;
    }
    std::vector<dwtest::Mapping> mappings;
    for (const std::string& mailbox : MailboxNames()) {
        const std::string folder = destination + "/" + mailbox;
        ::mkdir(folder.c_str(), 0755);
        mappings.push_back({"127.0.0.1", mailbox, "", folder});
    }
    const auto start = Clock::now();
    dwtest::WriteMappings(mappings);
    if (!veqtest::WaitFor([&] { return AllNamed(destination); }, std::chrono::minutes(10),
                          std::chrono::milliseconds(5))) {
        std::printf("the service did not sync every job\n");
        return 1;
    }
    std::printf("synced %.4f\n", Seconds(start));
    return host.Stop() == 0 ? 0 : 1;
}

enum class Side { Service, Rsync, SerialClient, ClientAhead };
const Side kSides[] = {Side::Service, Side::Rsync, Side::SerialClient, Side::ClientAhead};
constexpr size_t kSideCount = sizeof kSides / sizeof kSides[0];

const char* SideName(Side side) {
    switch (side) {
        case Side::Service: return "service";
        case Side::Rsync: return "rsync (daemon on 127.0.0.1)";
        case Side::SerialClient: return "serial client";
        case Side::ClientAhead: return "client fetching ahead";
    }
    return "";
}

class Bench {
public:
    Bench(const std::string& work, int simPort, uint64_t expectedBytes)
        : m_work(work), m_port(simPort), m_expected(expectedBytes) {}
    ~Bench() { StopRsync(); }

    // The tree rsync serves: the jobs as the serial client writes them (the first fetch, not counted).
    bool Seed() {
        const std::string source = m_work + "/source";
        ::mkdir(source.c_str(), 0755);
        double ignored = 0;
        return RunClient("serial", source, ignored) && StartRsync(source);
    }

    // One run of side into empty folders; its seconds, or < 0 when it failed.
    double Run(Side side, int round) {
        const std::string destination = m_work + "/run-" + std::to_string(round) + "-" + std::to_string(int(side));
        ::mkdir(destination.c_str(), 0755);
        double seconds = -1;
        bool ok = false;
        switch (side) {
            case Side::Service: ok = RunService(destination, round, seconds); break;
            case Side::Rsync: ok = RunRsync(destination, seconds); break;
            case Side::SerialClient: ok = RunClient("serial", destination, seconds); break;
            case Side::ClientAhead: ok = RunClient("ahead", destination, seconds); break;
        }
        const uint64_t bytes = BytesIn(destination);
        if (ok && bytes != m_expected) {
            std::printf("%s wrote %llu bytes of %llu\n", SideName(side), static_cast<unsigned long long>(bytes),
                        static_cast<unsigned long long>(m_expected));
            ok = false;
        }
        veqtest::RunProgram({"/bin/rm", "-rf", destination}, {}, 600);
        return ok ? seconds : -1;
    }

private:
    bool RunService(const std::string& destination, int round, double& seconds) {
        const std::string base = m_work + "/service-" + std::to_string(round);
        for (const std::string& folder : {base, base + "/home", base + "/tmp"}) ::mkdir(folder.c_str(), 0700);
        const auto r = veqtest::RunProgram({Executable(), "--service", std::to_string(m_port), destination},
                                           {{"VEQ_ROOT", base + "/root"}, {"HOME", base + "/home"},
                                            {"TMPDIR", base + "/tmp"}},
                                           900);
        const size_t at = r.output.find("synced ");
        if (!r.exited || r.status != 0 || at == std::string::npos) {
            std::printf("service run failed:\n%s\n", r.output.c_str());
            return false;
        }
        seconds = std::atof(r.output.c_str() + at + 7);
        veqtest::RunProgram({"/bin/rm", "-rf", base}, {}, 600);
        return true;
    }

    bool RunClient(const std::string& kind, const std::string& destination, double& seconds) {
        const auto start = Clock::now();
        const auto r =
            veqtest::RunProgram({Executable(), "--client", kind, std::to_string(m_port), destination}, {}, 900);
        seconds = Seconds(start);
        if (!r.exited || r.status != 0) std::printf("%s client failed:\n%s\n", kind.c_str(), r.output.c_str());
        return r.exited && r.status == 0;
    }

    bool StartRsync(const std::string& source) {
        m_rsyncPort = veqtest::FreeLoopbackPort();
        const std::string config = m_work + "/rsyncd.conf";
        veqtest::WriteFile(config, "use chroot = no\nlog file = " + m_work + "/rsyncd.log\npid file = " + m_work +
                                       "/rsyncd.pid\n[jobs]\n  path = " + source + "\n  read only = yes\n");
        m_rsync.Start({"/usr/bin/rsync", "--daemon", "--no-detach", "--address=127.0.0.1",
                       "--port=" + std::to_string(m_rsyncPort), "--config=" + config},
                      {}, m_work + "/rsyncd.out");
        m_rsyncRunning = true;
        return veqtest::WaitFor([&] {
            return veqtest::RunProgram({"/usr/bin/rsync", Url("")}, {}, 5).status == 0;
        });
    }

    void StopRsync() {
        if (!m_rsyncRunning) return;
        m_rsync.Signal(SIGTERM);
        int status = 0;
        m_rsync.Wait(std::chrono::seconds(10), status);
        m_rsyncRunning = false;
    }

    bool RunRsync(const std::string& destination, double& seconds) {
        const auto start = Clock::now();
        const auto r = veqtest::RunProgram({"/usr/bin/rsync", "-a", Url("jobs/"), destination + "/"}, {}, 900);
        seconds = Seconds(start);
        if (!r.exited || r.status != 0) std::printf("rsync failed: %s\n", r.output.c_str());
        return r.exited && r.status == 0;
    }

    std::string Url(const std::string& path) const {
        return "rsync://127.0.0.1:" + std::to_string(m_rsyncPort) + "/" + path;
    }

    const std::string m_work;
    const int m_port;
    const uint64_t m_expected;
    dwtest::Process m_rsync;
    bool m_rsyncRunning = false;
    int m_rsyncPort = 0;
};

struct Spread {
    double min = 0, median = 0;
};

Spread SpreadOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return {values.front(), n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2};
}

// Sends bytes over a loopback TCP connection to a reader that discards them.
double LoopbackSeconds(uint64_t bytes) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 1) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return -1;
    }
    std::thread reader([listener] {
        const int peer = ::accept(listener, nullptr, nullptr);
        std::vector<char> buffer(1 << 20);
        while (peer >= 0 && ::read(peer, buffer.data(), buffer.size()) > 0) {
        }
        if (peer >= 0) ::close(peer);
    });
    const int sender = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const auto start = Clock::now();
    bool ok = sender >= 0 && ::connect(sender, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    const std::vector<char> piece(1 << 20, 'x');
    for (uint64_t sent = 0; ok && sent < bytes;) {
        const ssize_t n = ::write(sender, piece.data(), std::min<uint64_t>(piece.size(), bytes - sent));
        ok = n > 0;
        if (ok) sent += static_cast<uint64_t>(n);
    }
    if (sender >= 0) ::close(sender);
    reader.join();
    const double seconds = Seconds(start);
    ::close(listener);
    return ok ? seconds : -1;
}

const char* Verdict(bool met) {
    return met ? "MET" : "MISSED";
}

// The deletion figures, with a host of this process's own that has synced into mapped.
int Deletions(dwtest::SimulatorProcess& sim, const std::string& mapped, uint64_t expectedBytes) {
    dwtest::HostProcess host(sim.Port());
    host.Start();
    ::mkdir(mapped.c_str(), 0755);
    std::vector<dwtest::Mapping> mappings;
    for (const std::string& mailbox : MailboxNames()) {
        const std::string folder = mapped + "/" + mailbox;
        ::mkdir(folder.c_str(), 0755);
        mappings.push_back({"127.0.0.1", mailbox, "", folder});
    }
    dwtest::WriteMappings(mappings);
    if (!veqtest::WaitFor([&] { return AllNamed(mapped) && BytesIn(mapped) == expectedBytes; },
                          std::chrono::minutes(10), std::chrono::milliseconds(20))) {
        std::printf("the service did not sync every job\n");
        return 1;
    }
    ::setenv("VELLORA_PORT", std::to_string(sim.Port()).c_str(), 1);
    VelloraServerHandle* handle = nullptr;
    VelloraNBTicket ticket{};
    INIT_connectUTF8("127.0.0.1", "guest", "", "VeqoraBench", "", "trpc", -1, -1, 1, 1, 0, &handle, 0);
    SCAN_getEventsEx(handle, &OnScanEvent, &ticket);
    std::vector<double> latencies;
    for (int j = 0; j < kDeletions / kMailboxes; ++j) {
        std::vector<Clock::time_point> starts;
        for (int m = 0; m < kMailboxes; ++m) {
            starts.push_back(Clock::now());
            ::unlink((mapped + "/" + MailboxName(m) + "/Job" + std::to_string(j) + ".PDF").c_str());
        }
        for (int m = 0; m < kMailboxes; ++m) {
            std::unique_lock<std::mutex> lock(g_eventsLock);
            if (!g_eventsChanged.wait_for(lock, std::chrono::seconds(10),
                                          [&] { return g_deleted.count(JobId(m, j)) > 0; })) {
                latencies.push_back(10000);
                continue;
            }
            latencies.push_back(std::chrono::duration<double, std::milli>(g_deleted[JobId(m, j)] - starts[m]).count());
        }
    }
    NB_cancel_block_destroy(&ticket);
    INIT_disconnect(handle, 0);
    std::sort(latencies.begin(), latencies.end());
    const double median = (latencies[kDeletions / 2 - 1] + latencies[kDeletions / 2]) / 2;
    const double worst = latencies.back();
    const long peak = PeakKiB(host.Raw().Pid());
    const auto stopping = Clock::now();
    const int stopped = host.Stop();
    const double stopSeconds = Seconds(stopping);
    std::printf("deletion to controller: median %.1f ms (target < %.0f) %s, worst %.1f ms (target < %.0f) %s\n",
                median, kMedianTargetMs, Verdict(median < kMedianTargetMs), worst, kWorstTargetMs,
                Verdict(worst < kWorstTargetMs));
    std::printf("host peak memory: %.1f MiB (target < 64) %s; host stopped in %.2f s, exit status %d\n",
                peak / 1024.0, Verdict(peak >= 0 && peak < kMemoryTargetKiB), stopSeconds, stopped);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--service") == 0) return ServiceRun(std::atoi(argv[2]), argv[3]);
    if (argc == 5 && std::strcmp(argv[1], "--client") == 0) {
        const auto kind = std::strcmp(argv[2], "serial") == 0 ? syncbench::ClientKind::Serial
                                                              : syncbench::ClientKind::FetchingAhead;
        return syncbench::RunClient(kind, std::atoi(argv[3]), MailboxNames(), argv[4]);
    }
    if (!std::getenv("VEQ_BUILD_DIR")) {
        const std::string exe = Executable();
        ::setenv("VEQ_BUILD_DIR", (exe.substr(0, exe.rfind('/')) + "/..").c_str(), 1);
    }
    const char* roundsText = std::getenv("VEQ_BENCH_ROUNDS");
    const int rounds = std::max(kLeastRounds, roundsText ? std::atoi(roundsText) : 0);
    const std::string work = veqtest::SandboxDir() + "/dropwell-bench";
    ::mkdir(work.c_str(), 0755);
    std::printf("load average before: %s\n", Load().c_str());

    std::vector<std::pair<std::string, std::pair<std::string, Json::Value>>> mailboxes;
    for (int m = 0; m < kMailboxes; ++m) {
        Json::Value jobs(Json::arrayValue);
        for (int j = 0; j < kJobsPerMailbox; ++j) {
            Json::Value job = dwtest::Job(JobId(m, j), "Job" + std::to_string(j), {"PDF"});
            job["width"] = 64;
            job["height"] = 64;
            job["paddingBytesPerPage"] = (1 << 20) - 4096;
            jobs.append(job);
        }
        mailboxes.push_back({MailboxName(m), {"", jobs}});
    }
    dwtest::SimulatorProcess sim(dwtest::Fixture(mailboxes));
    uint64_t expectedBytes = 0;
    for (int m = 0; m < kMailboxes; ++m) {
        const Json::Value answer = sim.Ctl({"jobs", MailboxName(m)});
        for (const auto& job : answer["jobs"]) expectedBytes += job["size"].asUInt64();
    }
    std::printf("jobs: %d in %d mailboxes, %.1f MiB; %d rounds, each side from empty folders, in an order rotated "
                "every round\n",
                kMailboxes * kJobsPerMailbox, kMailboxes, expectedBytes / 1048576.0, rounds);

    Bench bench(work, sim.Port(), expectedBytes);
    if (!bench.Seed()) {
        std::printf("the first fetch or the rsync daemon failed\n");
        return 1;
    }
    std::vector<double> times[kSideCount];
    for (int round = 0; round < rounds; ++round) {
        std::string line = "round " + std::to_string(round + 1) + ":";
        for (size_t k = 0; k < kSideCount; ++k) {
            const size_t index = (k + static_cast<size_t>(round)) % kSideCount;
            const double seconds = bench.Run(kSides[index], round);
            if (seconds < 0) return 1;
            times[index].push_back(seconds);
            char text[96];
            std::snprintf(text, sizeof text, "  %s %.2f s", SideName(kSides[index]), seconds);
            line += text;
        }
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }
    Spread spread[kSideCount];
    for (size_t k = 0; k < kSideCount; ++k) {
        spread[k] = SpreadOf(times[k]);
        std::printf("%-28s min %.2f s, median %.2f s\n", SideName(kSides[k]), spread[k].min, spread[k].median);
    }
    const double toRsync = spread[0].median / spread[1].median;
    const double toSerial = spread[0].median / spread[2].median;
    std::printf("service median / rsync median: %.2f (target <= %.1f) %s\n", toRsync, kRsyncRatioTarget,
                Verdict(toRsync <= kRsyncRatioTarget));
    std::printf("service median / serial client median: %.2f (target <= %.1f) %s; / client fetching ahead: %.2f\n",
                toSerial, kSerialRatioTarget, Verdict(toSerial <= kSerialRatioTarget),
                spread[0].median / spread[3].median);
    const double loopbackSeconds = LoopbackSeconds(expectedBytes);
    std::printf("the same bytes over a plain loopback connection: %.2f s (service median %.1f x)\n", loopbackSeconds,
                spread[0].median / loopbackSeconds);

    const int deletions = Deletions(sim, work + "/mapped", expectedBytes);
    std::printf("load average after: %s\n", Load().c_str());
    return deletions;
}
