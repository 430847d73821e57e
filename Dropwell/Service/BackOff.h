// A wait that doubles after each failure, from a first wait up to a longest
// one: how long something that failed rests before it is tried again.
#pragma once

#include <chrono>

class BackOff {
public:
    using Clock = std::chrono::steady_clock;

    BackOff(Clock::duration first, Clock::duration longest) : m_first(first), m_longest(longest) {}

    // A failure at now: the wait starts and is returned. A failure while the
    // wait runs counts not again (the pages of one try are one failure) and
    // returns zero.
    Clock::duration Failed(Clock::time_point now);
    // Whether the wait runs at now.
    bool Waiting(Clock::time_point now) const { return m_failures > 0 && now < m_until; }
    Clock::time_point Until() const { return m_until; }
    int Failures() const { return m_failures; }

private:
    Clock::duration m_first, m_longest;
    int m_failures = 0;
    Clock::time_point m_until{};
};
