// The calls into the core from the watcher's and the hold's threads run only
// while the core is open; its stop waits until those under way have ended.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

class WatcherCalls {
public:
    // open: whether the core takes calls now (read under the gate's lock).
    explicit WatcherCalls(std::function<bool()> open) : m_open(std::move(open)) {}

    // Runs call unless the core is closed; false when it did not run.
    template <typename Call>
    bool Run(Call&& call) {
        if (!Enter()) return false;
        call();
        Leave();
        return true;
    }
    // Waits until no call is under way (the core is closed first).
    void WaitUntilNone() {
        std::unique_lock<std::mutex> lock(m_lock);
        m_done.wait(lock, [this] { return m_calls == 0; });
    }

private:
    bool Enter() {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_open()) return false;
        ++m_calls;
        return true;
    }
    void Leave() {
        std::lock_guard<std::mutex> lock(m_lock);
        if (--m_calls == 0) m_done.notify_all();
    }

    std::function<bool()> m_open;
    std::mutex m_lock;
    std::condition_variable m_done;
    int m_calls = 0;
};
