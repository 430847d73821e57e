/*
 * Checks DropwellFileNames against fixed cases. These cover stems from hostile or unusual job
 * names, byte-based cutting of long names, extension filtering, and JPEG detection. They also
 * cover the exact pattern of part file names and the names those give back.
 */
#include "DropwellFileNames.h"

#include <gtest/gtest.h>

namespace {

// One row of the parameterised SafeStem suite: a UTF-8 job name and the stem expected when the job
// id is 7.
struct StemCase {
    const char* name;
    const char* expected;
};

class SafeStemTest : public ::testing::TestWithParam<StemCase> {};

TEST_P(SafeStemTest, NameBecomesOnePlainComponent) {
    EXPECT_EQ(DropwellFileNames::SafeStem(wxString::FromUTF8(GetParam().name), 7),
              wxString::FromUTF8(GetParam().expected));
}

// "../../etc/passwd" shows separators becoming "_" before the trims, giving ".._.._etc_passwd" and
// then "_.._etc_passwd" once the leading dots go, so the inner dots stay inside one component;
// ".", ".." and "" fall back to "Job_7", while "///" keeps its three underscores.
INSTANTIATE_TEST_SUITE_P(Names, SafeStemTest,
                         ::testing::Values(StemCase{"Scan", "Scan"}, StemCase{"a/b", "a_b"},
                                           StemCase{"../../etc/passwd", "_.._etc_passwd"},
                                           StemCase{"..", "Job_7"}, StemCase{".", "Job_7"}, StemCase{"", "Job_7"},
                                           StemCase{"///", "___"}, StemCase{"  Scan  ", "Scan"},
                                           StemCase{".hidden", "hidden"}, StemCase{"Scan.", "Scan"},
                                           StemCase{"a\\b", "a_b"}, StemCase{"tab\tname", "tab_name"},
                                           StemCase{"Rechnung März", "Rechnung März"},
                                           StemCase{"日本語", "日本語"}));

TEST(SafeStem, LongNamesAreCutOnCharacterBoundaries) {
    // 300 one-byte characters are cut to the 180-byte limit of the stem.
    EXPECT_EQ(DropwellFileNames::SafeStem(wxString('x', 300), 1).length(), 180u);
    wxString accents;
    for (int i = 0; i < 100; ++i) accents += wxString::FromUTF8("é");
    const wxString cut = DropwellFileNames::SafeStem(accents, 1);
    // Each "é" is two UTF-8 bytes, so 90 characters fill exactly 180 bytes and none is split.
    EXPECT_EQ(cut.length(), 90u);
    EXPECT_EQ(cut.utf8_str().length(), 180u);
}

TEST(Extension, KeepsOnlyLettersDigitsAndDashes) {
    EXPECT_EQ(DropwellFileNames::Extension("PDF"), "PDF");
    EXPECT_EQ(DropwellFileNames::Extension("COMPACT_PDF"), "COMPACT_PDF");
    // Dots and slashes are dropped rather than replaced, so "../x" keeps only "x".
    EXPECT_EQ(DropwellFileNames::Extension("../x"), "x");
    EXPECT_EQ(DropwellFileNames::Extension("P/D.F"), "PDF");
    EXPECT_EQ(DropwellFileNames::Extension("/"), "");
    // FileName runs the same filter, so "a/../b" contributes the extension "ab".
    EXPECT_EQ(DropwellFileNames::FileName("Scan", "a/../b"), "Scan.ab");
}

TEST(IsJpegFormat, JpegAndJpgInAnyCaseOnly) {
    for (const char* yes : {"JPEG", "jpeg", "jpg", "JPG", "Jpg"}) EXPECT_TRUE(DropwellFileNames::IsJpegFormat(yes)) << yes;
    // Matching is on the whole string, so "JPEGX" and "jpg2" are not JPEG, and neither is the
    // empty string.
    for (const char* no : {"JPEGX", "jpg2", "PDF", ""}) EXPECT_FALSE(DropwellFileNames::IsJpegFormat(no)) << no;
}

TEST(FileNames, PagesAndPartFiles) {
    EXPECT_EQ(DropwellFileNames::PageFileName("Scan", 2, "JPEG"), "Scan_2.JPEG");
    EXPECT_EQ(DropwellFileNames::PartFileName("Scan.PDF"), ".Scan.PDF.veqpart");
    EXPECT_TRUE(DropwellFileNames::IsPartFileName(DropwellFileNames::PartFileName("Scan.PDF")));
    // Only the exact pattern: a user's files that merely resemble it are not ours.
    for (const char* other : {"..veqpart", ".veqpart", "Scan.PDF.veqpart", ".Scan.PDF.veqpart~", ".Scan.veqparts", ""}) {
        // ".veqpart" and "..veqpart" have no name between dot and suffix, "Scan.PDF.veqpart" lacks
        // the leading dot, and the last ones end otherwise; NameOfPart gives empty for each.
        EXPECT_FALSE(DropwellFileNames::IsPartFileName(other)) << other;
        EXPECT_EQ(DropwellFileNames::NameOfPart(other), "") << other;
    }
    // A part file gives back the name it completes, a page folder's build its stem.
    EXPECT_EQ(DropwellFileNames::NameOfPart(".Scan.PDF.veqpart"), "Scan.PDF");
    // The inner text comes back whole, blanks and parentheses included, whether or not it has an
    // extension.
    EXPECT_EQ(DropwellFileNames::NameOfPart(".Pages (7).veqpart"), "Pages (7)");
}

}  // namespace
