// The gate of the calls into the core from the watcher's and the hold's
// threads: a call runs only while the core is open, and the stop's wait ends
// only once the calls under way have ended.
#include "WatcherCalls.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace {

TEST(WatcherCallsTest, ACallRunsOnlyWhileTheCoreIsOpen) {
    std::atomic<bool> open{true};
    WatcherCalls calls([&] { return open.load(); });
    int ran = 0;
    EXPECT_TRUE(calls.Run([&] { ++ran; }));
    open = false;
    EXPECT_FALSE(calls.Run([&] { ++ran; }));
    EXPECT_EQ(ran, 1);
}

TEST(WatcherCallsTest, TheWaitEndsOnlyOnceTheCallUnderWayHasEnded) {
    std::atomic<bool> open{true};
    WatcherCalls calls([&] { return open.load(); });
    std::promise<void> entered, release;
    std::atomic<bool> callEnded{false};
    std::thread call([&] {
        calls.Run([&] {
            entered.set_value();
            release.get_future().wait();
            callEnded = true;
        });
    });
    entered.get_future().wait();
    open = false;
    std::atomic<bool> waited{false};
    bool endedFirst = false;
    std::thread stop([&] {
        calls.WaitUntilNone();
        endedFirst = callEnded;
        waited = true;
    });
    // The call is still under way: the stop cannot have passed its wait.
    EXPECT_FALSE(waited);
    release.set_value();
    stop.join();
    call.join();
    EXPECT_TRUE(waited);
    EXPECT_TRUE(endedFirst);
    // Nothing under way: the wait ends at once.
    calls.WaitUntilNone();
}

}  // namespace
