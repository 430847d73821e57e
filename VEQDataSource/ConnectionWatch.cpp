/*
 * Runs a probe over and over on a thread of its own, a pause apart. Each Start makes a fresh Run
 * (mutex, condition variable and stopped flag) that only that thread and m_run share. Stopping an
 * old watch therefore never touches a newer one. Stop sets the flag and wakes the thread. Start
 * and StopAndWait take the thread out under m_mutex and join it outside the lock.
 */
#include "ConnectionWatch.h"

#include <utility>

ConnectionWatch::ConnectionWatch(std::chrono::milliseconds pause) : m_pause(pause) {}

ConnectionWatch::~ConnectionWatch() {
    StopAndWait();
}

void ConnectionWatch::StopAndWait() {
    Stop();
    std::thread last;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        last.swap(m_thread);
    }
    if (last.joinable()) {
        last.join();
    }
}

void ConnectionWatch::Start(Probe probe) {
    Stop();
    std::thread previous;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        previous.swap(m_thread);
        // A new Run for each watch: the previous thread keeps its own Run, already marked stopped,
        // so it ends even though m_run now points elsewhere.
        m_run = std::make_shared<Run>();
        std::shared_ptr<Run> run = m_run;
        const std::chrono::milliseconds pause = m_pause;
        m_thread = std::thread([run, probe = std::move(probe), pause]() { Watch(run, probe, pause); });
    }
    // Joined outside the lock: its last probe may still be under way.
    if (previous.joinable()) {
        previous.join();
    }
}

void ConnectionWatch::Stop() {
    std::shared_ptr<Run> run;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        run = m_run;
    }
    if (!run) {
        return;
    }
    // The flag is set under the Run's own mutex so the watching thread cannot miss the notify
    // between testing stopped and going to sleep.
    std::lock_guard<std::mutex> runLock(run->mutex);
    run->stopped = true;
    run->wake.notify_all();
}

void ConnectionWatch::Watch(const std::shared_ptr<Run>& run, const Probe& probe, std::chrono::milliseconds pause) {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(run->mutex);
            // The wait returns true only when stopped is set; after the full pause it returns
            // false and a probe runs. So the first probe comes one pause after Start, and a Stop
            // during a probe ends the loop at the next wait.
            if (run->wake.wait_for(lock, pause, [&run]() { return run->stopped; })) {
                return;
            }
        }
        if (!probe()) {
            return;
        }
    }
}
