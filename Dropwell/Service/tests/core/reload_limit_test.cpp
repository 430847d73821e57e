// The limit on reads of the mapping: only a read a signal asked for holds the
// next one off.
#include "ReloadLimit.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Clock = ReloadLimit::Clock;

TEST(ReloadLimit, OnlyASignalledReadHoldsTheNextOne) {
    const Clock::time_point start = Clock::now();
    ReloadLimit limit(1s);
    EXPECT_LE(limit.NotBefore(), start);
    // The first read after the start: the mapping signalled a moment later is read at once.
    limit.Read(start);
    limit.Signalled();
    EXPECT_LE(limit.NotBefore(), start + 10ms);
    // That read was signalled: the next waits its second.
    limit.Read(start + 10ms);
    EXPECT_EQ(limit.NotBefore(), start + 10ms + 1s);
    // A signal meanwhile counts for the read it leads to.
    limit.Signalled();
    limit.Read(start + 1010ms);
    EXPECT_EQ(limit.NotBefore(), start + 2010ms);
    // A read without a signal in between moves nothing.
    limit.Read(start + 2010ms);
    EXPECT_EQ(limit.NotBefore(), start + 2010ms);
}

}  // namespace
