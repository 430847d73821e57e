// Asks a connection, on a thread of its own, whether it still answers while
// nothing else would notice its loss soon: a scan waits for the controller's
// events, which a controller that stopped answering never sends. The probe (one
// call on the connection, bounded by the call's time-out) runs again a short
// pause after each answer, so a loss is noticed within the call's time-out and
// that pause. The watch ends at Stop, or after the probe that found the
// connection lost.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "VEQDataSourceExport.h"

class VEQDATASOURCE_API ConnectionWatch {
public:
    // True while the connection answers; false ends the watch.
    using Probe = std::function<bool()>;

    explicit ConnectionWatch(std::chrono::milliseconds pause);
    // Stops the watch and waits for a probe under way.
    ~ConnectionWatch();
    ConnectionWatch(const ConnectionWatch&) = delete;
    ConnectionWatch& operator=(const ConnectionWatch&) = delete;

    // Starts watching with probe; a watch already running is stopped first
    // (and a probe it has under way waited for).
    void Start(Probe probe);
    // Ends the watch: no probe starts after this. Returns at once; a probe
    // under way finishes on the watch's thread.
    void Stop();
    // Stop, then waits for a probe under way.
    void StopAndWait();

private:
    struct Run {
        std::mutex mutex;
        std::condition_variable wake;
        bool stopped = false;
    };
    static void Watch(const std::shared_ptr<Run>& run, const Probe& probe, std::chrono::milliseconds pause);

    const std::chrono::milliseconds m_pause;
    std::mutex m_mutex;  // guards m_run and m_thread
    std::shared_ptr<Run> m_run;
    std::thread m_thread;
};
