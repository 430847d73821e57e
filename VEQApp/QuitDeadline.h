// Bounds the time a quit takes, whatever the controllers do. Once made, it
// calls abortConnections if the process is still quitting after abortAfter
// (calls waiting on a controller then fail at once), and ends the process if
// it still runs after endAfter (a login that hangs holds no handle to abort).
// Its destruction, when the quit is done, calls off what has not happened yet.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class QuitDeadline {
public:
    QuitDeadline(std::chrono::milliseconds abortAfter, std::chrono::milliseconds endAfter,
                 std::function<void()> abortConnections);
    ~QuitDeadline();
    QuitDeadline(const QuitDeadline&) = delete;
    QuitDeadline& operator=(const QuitDeadline&) = delete;

private:
    // Waits until the time or the call-off; true when the time came first.
    bool WaitUntil(std::chrono::steady_clock::time_point time);
    void Run(std::chrono::steady_clock::time_point abortAt, std::chrono::steady_clock::time_point endAt);

    std::function<void()> m_abortConnections;
    std::mutex m_mutex;
    std::condition_variable m_calledOff;
    bool m_done = false;
    std::thread m_thread;
};
