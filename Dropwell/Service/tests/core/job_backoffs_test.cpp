// The jobs' back-offs: a failed job waits longer after each failure, a
// failure during the wait counts not again, a success ends the wait, a change
// in a folder ends the placement waits of that folder and the folders below
// it, and the mapping saved again ends every wait.
#include "JobBackOffs.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using Clock = BackOff::Clock;
using Fault = JobBackOffs::Fault;

class JobBackOffsTest : public ::testing::Test {
protected:
    std::map<wxString, wxString> mapped{{"Scans", "/home/u/Scans/"}, {"Photos", "/home/u/Scans/Photos"}};
    JobBackOffs backOffs{[this](const wxString&, const wxString& mailbox) {
        const auto found = mapped.find(mailbox);
        return found == mapped.end() ? wxString() : found->second;
    }};
    const Clock::time_point t0 = Clock::now();
};

TEST_F(JobBackOffsTest, EachFailureWaitsLongerUpToTheLongest) {
    EXPECT_FALSE(backOffs.Until("s", "Scans", 1, t0));
    Clock::time_point now = t0;
    Clock::duration expected = JobBackOffs::kFirst;
    for (int failure = 1; failure <= 12; ++failure) {
        backOffs.Failed("s", "Scans", 1, Fault::Transfer, now);
        const auto until = backOffs.Until("s", "Scans", 1, now);
        ASSERT_TRUE(until) << "failure " << failure;
        EXPECT_EQ(*until - now, expected) << "failure " << failure;
        // A failure while it waits (another page of the same try) counts not again.
        backOffs.Failed("s", "Scans", 1, Fault::Transfer, now + expected / 2);
        EXPECT_EQ(*backOffs.Until("s", "Scans", 1, now), *until);
        now = *until;
        EXPECT_FALSE(backOffs.Until("s", "Scans", 1, now)) << "still waiting once its wait is over";
        expected = std::min<Clock::duration>(2 * expected, JobBackOffs::kLongest);
    }
    // Other jobs are not held up.
    EXPECT_FALSE(backOffs.Until("s", "Scans", 2, t0));
    EXPECT_FALSE(backOffs.Until("t", "Scans", 1, t0));
}

TEST_F(JobBackOffsTest, WhatEndsAWait) {
    const struct {
        const char* what;
        Fault fault;
        const char* mailbox;
        std::function<void(JobBackOffs&)> change;
        bool ends;
    } cases[] = {
        {"success", Fault::Transfer, "Scans", [](JobBackOffs& b) { b.Succeeded("s", "Scans", 1); }, true},
        {"success of another job", Fault::Transfer, "Scans", [](JobBackOffs& b) { b.Succeeded("s", "Scans", 2); },
         false},
        {"the mapping saved again", Fault::Transfer, "Scans", [](JobBackOffs& b) { b.Reset(wxString()); }, true},
        {"a change in its folder, failed placement", Fault::Placement, "Scans",
         [](JobBackOffs& b) { b.Reset("/home/u/Scans"); }, true},
        {"a change below its folder, failed placement", Fault::Placement, "Scans",
         [](JobBackOffs& b) { b.Reset("/home/u/Scans/Job_7"); }, true},
        {"a change in its folder, failed transfer", Fault::Transfer, "Scans",
         [](JobBackOffs& b) { b.Reset("/home/u/Scans"); }, false},
        {"a change in a folder above its own", Fault::Placement, "Photos",
         [](JobBackOffs& b) { b.Reset("/home/u/Scans"); }, false},
        {"a change in a folder of a like name", Fault::Placement, "Scans",
         [](JobBackOffs& b) { b.Reset("/home/u/Scans2"); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        JobBackOffs fresh([this](const wxString&, const wxString& mailbox) { return mapped[mailbox]; });
        fresh.Failed("s", c.mailbox, 1, c.fault, Clock::now());
        ASSERT_TRUE(fresh.Until("s", c.mailbox, 1));
        c.change(fresh);
        EXPECT_EQ(!fresh.Until("s", c.mailbox, 1), c.ends);
    }
}

TEST_F(JobBackOffsTest, AFailedTransferDuringAPlacementsWaitLeavesItAPlacementWait) {
    // The worker counts a failed download as a failed transfer after the
    // placement has started its wait: a change in the folder still ends it.
    backOffs.Failed("s", "Scans", 1, Fault::Placement, t0);
    backOffs.Failed("s", "Scans", 1, Fault::Transfer, t0);
    backOffs.Reset("/home/u/Scans");
    EXPECT_FALSE(backOffs.Until("s", "Scans", 1, t0));
}

}  // namespace
