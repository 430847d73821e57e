/*
 * A thread started on construction waits on a condition variable for the first deadline, then logs
 * and aborts connections, then waits for the second deadline and ends the process. The destructor
 * sets m_done under the mutex, wakes the thread and joins it, so each step not yet reached is
 * skipped.
 */
#include "QuitDeadline.h"

#include <unistd.h>

#include "Logger.h"

QuitDeadline::QuitDeadline(std::chrono::milliseconds abortAfter, std::chrono::milliseconds endAfter,
                           std::function<void()> abortConnections)
    : m_abortConnections(std::move(abortConnections)) {
    // Both deadlines come from one clock reading, so endAfter counts from construction, not from
    // the abort.
    const auto now = std::chrono::steady_clock::now();
    m_thread = std::thread(&QuitDeadline::Run, this, now + abortAfter, now + endAfter);
}

QuitDeadline::~QuitDeadline() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_done = true;
    }
    m_calledOff.notify_all();
    m_thread.join();
}

bool QuitDeadline::WaitUntil(std::chrono::steady_clock::time_point time) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // wait_until returns the predicate's value, so a timeout with m_done still false gives true.
    return !m_calledOff.wait_until(lock, time, [this]() { return m_done; });
}

void QuitDeadline::Run(std::chrono::steady_clock::time_point abortAt,
                       std::chrono::steady_clock::time_point endAt) {
    if (!WaitUntil(abortAt)) {
        return;
    }
    VEQLOG(Warning) << "Quitting takes long: controller connections are closed without a logout";
    m_abortConnections();
    if (!WaitUntil(endAt)) {
        return;
    }
    VEQLOG(Error) << "Quitting still waits on a controller: the process ends without it";
    // _exit skips destructors and exit handlers, so a thread blocked on a controller cannot keep
    // the process alive.
    _exit(0);
}
