/*
 * Checks BackOff: each failure outside a wait starts one, doubling from the shortest length up to
 * the longest, and Failed returns its length; a failure while still waiting returns zero and is
 * not counted.
 */
#include "BackOff.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

TEST(BackOff, EachFailureDoublesTheWaitUpToTheLongest) {
    BackOff wait(2s, 10s);
    const auto start = BackOff::Clock::time_point{} + 1h;
    auto now = start;
    EXPECT_FALSE(wait.Waiting(now));
    // Doubling gives 2, 4, 8, then 16 capped at 10, and 10 again.
    for (const auto expected : {2s, 4s, 8s, 10s, 10s}) {
        EXPECT_EQ(wait.Failed(now), BackOff::Clock::duration(expected));
        EXPECT_TRUE(wait.Waiting(now));
        EXPECT_EQ(wait.Until(), now + expected);
        // At exactly Until the wait is over.
        now = wait.Until();
        EXPECT_FALSE(wait.Waiting(now));
    }
    EXPECT_EQ(wait.Failures(), 5);
}

TEST(BackOff, AFailureWhileWaitingCountsNotAgain) {
    BackOff wait(2s, 4min);
    const auto now = BackOff::Clock::time_point{} + 1h;
    wait.Failed(now);
    EXPECT_EQ(wait.Failed(now + 1s), BackOff::Clock::duration::zero());
    EXPECT_EQ(wait.Until(), now + 2s);
    EXPECT_EQ(wait.Failures(), 1);
}

TEST(BackOff, ManyFailuresStayAtTheLongest) {
    BackOff wait(2s, 4min);
    auto now = BackOff::Clock::time_point{} + 1h;
    for (int i = 0; i < 100; ++i) {
        wait.Failed(now);
        now = wait.Until();
    }
    // Even after 100 doublings the wait stays at 4 minutes.
    EXPECT_EQ(wait.Failed(now), BackOff::Clock::duration(4min));
}

}  // namespace
