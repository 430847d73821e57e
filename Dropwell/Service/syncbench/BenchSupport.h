// What the service's benchmarks share: the machine's load, a process's peak
// memory, and this program's own path (to run a measurement in a child).
#pragma once

#include <limits.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

namespace dwbench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

inline std::string Load() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// A field of /proc/PID/status in KiB ("VmHWM", "VmRSS"); -1 when unknown.
inline long StatusKiB(pid_t pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const std::string format = field + ": %ld kB";
    while (std::getline(in, line)) {
        long kib = 0;
        if (std::sscanf(line.c_str(), format.c_str(), &kib) == 1) return kib;
    }
    return -1;
}

inline long PeakKiB(pid_t pid) { return StatusKiB(pid, "VmHWM"); }

inline std::string Executable() {
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    return std::string(path, n > 0 ? static_cast<size_t>(n) : 0);
}

}  // namespace dwbench
