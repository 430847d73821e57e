// The connection watch asks its probe again after each answer, and ends when
// a probe finds the connection lost, when stopped, or when started anew.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "ConnectionWatch.h"
#include "TestSupport.h"

namespace {

constexpr std::chrono::milliseconds kPause(5);
// A probe the watch would make next comes within a few pauses; none comes in this time.
constexpr std::chrono::milliseconds kQuiet(500);

TEST(ConnectionWatch, ItProbesUntilTheConnectionIsFoundLost) {
    ConnectionWatch watch(kPause);
    std::atomic<int> probes{0};
    watch.Start([&]() { return ++probes < 4; });  // the fourth finds it lost
    ASSERT_TRUE(veqtest::WaitFor([&]() { return probes.load() == 4; }));
    EXPECT_FALSE(veqtest::WaitFor([&]() { return probes.load() > 4; }, kQuiet));
}

TEST(ConnectionWatch, StopAndANewStartEndTheProbesOfTheWatchBefore) {
    enum class End { STOP, NEW_START };
    for (const End end : {End::STOP, End::NEW_START}) {
        SCOPED_TRACE(end == End::STOP ? "stop" : "new start");
        ConnectionWatch watch(kPause);
        std::atomic<int> probes{0};
        watch.Start([&]() {
            ++probes;
            return true;
        });
        ASSERT_TRUE(veqtest::WaitFor([&]() { return probes.load() >= 2; }));
        std::atomic<int> later{0};
        if (end == End::STOP) {
            watch.StopAndWait();
        } else {
            watch.Start([&]() {
                ++later;
                return true;
            });
        }
        const int ended = probes.load();
        EXPECT_FALSE(veqtest::WaitFor([&]() { return probes.load() > ended; }, kQuiet));
        if (end == End::NEW_START) {
            EXPECT_GT(later.load(), 0) << "the new watch probes";
        }
    }
}

}  // namespace
