// A mapped folder's path in its plain form: the same folder however it is written.
#include "PlainPath.h"

#include <gtest/gtest.h>

namespace {

TEST(PlainPath, RepeatedSeparatorsDotPartsAndATrailingSeparatorGo) {
    const struct {
        const char* written;
        const char* plain;
    } cases[] = {
        {"/x/Scans", "/x/Scans"},       {"/x//Scans", "/x/Scans"},   {"//x/./Scans/", "/x/Scans"},
        {"/x/Scans/.", "/x/Scans"},     {"/x/././Scans//", "/x/Scans"}, {"/", "/"},
        {"//", "/"},                    {"/./", "/"},                {"", ""},
        {"x//y/", "x/y"},               {"./x", "x"},                {".", "."},
        // What depends on the disk stays: ".." and names that only begin with a dot.
        {"/x/../Scans", "/x/../Scans"}, {"/x/.Scans/..y", "/x/.Scans/..y"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PlainPath(wxString::FromUTF8(c.written)).utf8_string(), c.plain) << c.written;
    }
}

}  // namespace
