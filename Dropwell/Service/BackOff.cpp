#include "BackOff.h"

#include <algorithm>

BackOff::Clock::duration BackOff::Failed(Clock::time_point now) {
    if (Waiting(now)) return Clock::duration::zero();
    // The shift stops where the wait has long reached the longest.
    Clock::duration wait = m_first * (1 << std::min(m_failures, 16));
    wait = std::min(wait, m_longest);
    ++m_failures;
    m_until = now + wait;
    return wait;
}
