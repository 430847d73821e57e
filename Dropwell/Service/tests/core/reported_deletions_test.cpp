// The jobs reported deleted: a listing learns whether one of its jobs (of its
// controller) was reported deleted since it began, also when the reports
// since then were too many to remember.
#include "ReportedDeletions.h"

#include <gtest/gtest.h>

namespace {

TEST(ReportedDeletions, AListingLearnsOfReportsOfItsOwnJobsSinceItBegan) {
    // Guards: only reports since the mark, of the listing's controller and jobs.
    ReportedDeletions reports;
    reports.Reported("127.0.0.1", 3);
    const std::uint64_t mark = reports.Mark();
    EXPECT_FALSE(reports.AnySince("127.0.0.1", mark, {3}));
    reports.Reported("127.0.0.2", 4);
    reports.Reported("127.0.0.1", 5);
    EXPECT_FALSE(reports.AnySince("127.0.0.1", mark, {3, 4}));
    EXPECT_TRUE(reports.AnySince("127.0.0.1", mark, {5}));
    EXPECT_TRUE(reports.AnySince("127.0.0.2", mark, {4}));
    EXPECT_FALSE(reports.AnySince("127.0.0.1", reports.Mark(), {5}));
}

TEST(ReportedDeletions, ReportsTooManyToRememberCountAsReportsOfEveryJob) {
    // Guard: forgotten reports are no proof that none was of the listing's jobs.
    ReportedDeletions reports(2);
    const std::uint64_t mark = reports.Mark();
    for (int id : {7, 8, 9}) reports.Reported("127.0.0.1", id);
    EXPECT_TRUE(reports.AnySince("127.0.0.1", mark, {1}));
    EXPECT_FALSE(reports.AnySince("127.0.0.1", mark + 1, {1}));
}

}  // namespace
