// The file names, percentages and failure messages of a job save.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>

#include "JobFileNames.h"
#include "SaveFailureText.h"
#include "SaveProgress.h"

// The page number goes right before the last dot, so "/f/Scan.tar.gz" with 3 gives
// "/f/Scan.tar3.gz". A name without a dot gets the number and a trailing dot, and a number of
// several digits is inserted whole.
TEST(JobFileNames, PageFilesAreNumberedBeforeTheExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"/f/Scan.jpg", "/f/Scan3.jpg"},
        {"/f/Scan", "/f/Scan3."},
        {"/f/Scan.tar.gz", "/f/Scan.tar3.gz"},
        {"/f/My Scan.pdf", "/f/My Scan3.pdf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JobFileNames::PageFilePath(c.first, 3), c.second) << c.first;
    }
    EXPECT_EQ(JobFileNames::PageFilePath("/f/Scan.jpg", 12), "/f/Scan12.jpg");
}

// Each slash becomes one underscore and so does each "..", so "../../etc/passwd" yields four
// underscores before "etc". A name of just "." becomes "_", while single dots inside a name stay.
// The loop also checks that no result keeps a slash or a "..", and empty input stays empty.
TEST(JobFileNames, ServerNamesCannotLeaveTheFolder) {
    const std::pair<const char*, const char*> cases[] = {
        {"Scan.pdf", "Scan.pdf"},
        {"../../etc/passwd", "____etc_passwd"},
        {"a/b", "a_b"},
        {"..", "_"},
        {".", "_"},
        {"...", "_."},
        {"v1.2.pdf", "v1.2.pdf"},
        {"", ""},
    };
    for (const auto& c : cases) {
        const wxString safe = JobFileNames::SafeFileName(c.first);
        EXPECT_EQ(safe, c.second) << c.first;
        EXPECT_EQ(safe.Find("/"), wxNOT_FOUND) << c.first;
        EXPECT_EQ(safe.Find(".."), wxNOT_FOUND) << c.first;
    }
}

// Percentages truncate and reach 100 only at done equal to total. Done beyond total stays at 100,
// and a zero total gives 0. UINT64_MAX - 1 of UINT64_MAX must give 99, so done cannot simply be
// multiplied by 100 even in 64 bits.
TEST(SaveProgress, TransferPercentIsExactForLargeJobs) {
    const std::uint64_t mb22 = 22ull * 1000 * 1000;       // times 100 overflows 32 bits
    const std::uint64_t gib3 = 3ull * 1024 * 1024 * 1024;  // overflows 32 bits itself
    struct Case {
        std::uint64_t done, total;
        int percent;
    };
    const Case cases[] = {
        {0, 100, 0},         {1, 3, 33},          {mb22 / 2, mb22, 50}, {mb22 - 1, mb22, 99},
        {gib3 / 4, gib3, 25}, {gib3 - 1, gib3, 99}, {gib3, gib3, 100},   {gib3 + 5, gib3, 100},
        {5, 0, 0},           {UINT64_MAX - 1, UINT64_MAX, 99},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SaveProgress::TransferPercent(c.done, c.total), c.percent)
            << c.done << "/" << c.total;
    }
}

// Truncation, not rounding: 2 of 3 gives 66 rather than 67, and zero pages gives 0 instead of
// dividing by zero.
TEST(SaveProgress, PagePercentIsIntegerDivision) {
    EXPECT_EQ(SaveProgress::PagePercent(1, 3), 33);
    EXPECT_EQ(SaveProgress::PagePercent(2, 3), 66);
    EXPECT_EQ(SaveProgress::PagePercent(3, 3), 100);
    EXPECT_EQ(SaveProgress::PagePercent(9999, 10000), 99);
    EXPECT_EQ(SaveProgress::PagePercent(1, 0), 0);
}

// A failure on this computer names its cause and the folder, whole.
TEST(SaveFailureText, LocalErrorsNameTheirCauseAndTheFolder) {
    // The folder has spaces and is long, to show it is inserted whole. EDQUOT shares the full-disk
    // text with ENOSPC and EROFS shares the access text with EACCES. Any other number, as EIO
    // here, gets the general text with a description of the error in parentheses.
    const wxString folder = "/home/staff/Scans of the accounting department/2026";
    const std::pair<int, const char*> cases[] = {
        {ENOSPC, "The job could not be saved: the disk is full, in the folder %s."},
        {EDQUOT, "The job could not be saved: the disk is full, in the folder %s."},
        {ENOENT, "The job could not be saved: the folder %s is no longer there."},
        {EROFS, "The job could not be saved: the folder %s cannot be written to. Please check that you have "
                "read/write access."},
        {EACCES, "The job could not be saved: the folder %s cannot be written to. Please check that you have "
                 "read/write access."},
        {EIO, "The job could not be saved in the folder %s (Input/output error). Please check this folder can be "
              "accessed and that you have read/write access."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SaveFailureText::LocalError(c.first, folder), wxString::Format(c.second, folder)) << c.first;
    }
}

// Zero saved pages returns the reason unchanged, one page uses the singular wording, and more name
// the range "1 to n" of the total.
TEST(SaveFailureText, APageByPageSaveCutShortSaysWhichPagesItLeft) {
    const wxString why = "Error... Unexpected error from the Zelto server.";
    EXPECT_EQ(SaveFailureText::PartlySaved(why, 0, 5), why);
    EXPECT_EQ(SaveFailureText::PartlySaved(why, 1, 5), why + " Only page 1 of 5 was saved.");
    EXPECT_EQ(SaveFailureText::PartlySaved(why, 3, 5), why + " Only pages 1 to 3 of 5 were saved.");
}
