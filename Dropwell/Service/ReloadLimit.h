// How often the mapping is read again: a read that a signal of the mapping
// asked for holds the next one off for a while, however often the signal
// comes. A read no signal asked for (the first one after the start) holds
// nothing off: the mapping written and signalled just after it is read at once.
#pragma once

#include <chrono>

class ReloadLimit {
public:
    using Clock = std::chrono::steady_clock;

    explicit ReloadLimit(Clock::duration interval) : m_interval(interval) {}

    // The mapping was signalled: the next read counts toward the limit.
    void Signalled() { m_signalled = true; }
    // The earliest time of the next read.
    Clock::time_point NotBefore() const { return m_notBefore; }
    // The mapping was read at now.
    void Read(Clock::time_point now) {
        if (m_signalled) m_notBefore = now + m_interval;
        m_signalled = false;
    }

private:
    Clock::duration m_interval;
    bool m_signalled = false;
    Clock::time_point m_notBefore{};
};
