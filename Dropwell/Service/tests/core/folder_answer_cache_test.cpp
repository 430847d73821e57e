// Answers kept per folder: asked once while the folder is as it was, asked
// again once it is another folder, has another owner, group or mode, once the
// answer is old or forgotten, and each time for a folder not found or an
// answer not kept.
#include "FolderAnswerCache.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>

namespace {

using namespace std::chrono_literals;

// Counts each time the cache asks for an answer, with a lifetime of one hour so that age never
// ends an answer within these tests.
struct Asking {
    FolderAnswerCache<int> cache{std::chrono::hours(1)};
    int asked = 0;
    // The ask counts in asked and returns answer, and the keep test keeps any nonzero answer, so
    // Get(folder, 0) is never kept. With a kept 1, Get(folder, 2) returns 1 and asked stays 1;
    // asked again, it returns 2 and asked becomes 2.
    int Get(const std::string& folder, int answer = 1) {
        return cache.Get(
            wxString::FromUTF8(folder), [&] { ++asked; return answer; }, [](const int& a) { return a != 0; });
    }
};

TEST(FolderAnswerCache, AnAnswerHoldsUntilTheFolderChanges) {
    // Only root can hand the folder to another owner or group, so the owner and group cases run
    // only as root.
    const bool root = ::geteuid() == 0;
    const struct {
        const char* what;
        // Checked before the call in the loop, so a null change leaves the folder as it was.
        std::function<void(const std::string& folder, const std::string& box)> change;  // null: no change
        bool askedAgain;
        bool needsRoot;
    } cases[] = {
        {"nothing changed", nullptr, false, false},
        {"a file placed in it", [](const std::string& f, const std::string&) { veqtest::WriteFile(f + "/a.pdf", "x"); },
         false, false},
        {"its mode", [](const std::string& f, const std::string&) { ASSERT_EQ(::chmod(f.c_str(), 0700), 0); }, true,
         false},
        {"another folder at its path",
         [](const std::string& f, const std::string& box) {
             // The new folder gets the same mode as Scans, so only its identity differs; rename
             // replaces the empty Scans with it.
             ASSERT_EQ(::mkdir((box + "/other").c_str(), 0755), 0);
             ASSERT_EQ(::chmod((box + "/other").c_str(), 0755), 0);
             ASSERT_EQ(std::rename((box + "/other").c_str(), f.c_str()), 0);
         },
         true, false},
        {"its owner",
         [](const std::string& f, const std::string&) {
             // A group of -1 leaves the group as it is, so only the owner changes.
             ASSERT_EQ(::chown(f.c_str(), veqtest::kUnprivilegedId, static_cast<gid_t>(-1)), 0);
         },
         true, true},
        {"its group",
         [](const std::string& f, const std::string&) {
             ASSERT_EQ(::chown(f.c_str(), static_cast<uid_t>(-1), veqtest::kUnprivilegedId), 0);
         },
         true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The root cases are passed over here and reported by the skip after the loop, so the
        // other cases still run and count.
        if (c.needsRoot && !root) continue;
        veqtest::TempDir box;
        const std::string folder = box / "Scans";
        // The chmod after mkdir sets 0755 whatever the umask left, so a later chmod to 0700 is a
        // real change of mode.
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
        Asking asking;
        EXPECT_EQ(asking.Get(folder), 1);
        if (c.change) c.change(folder, box.Path());
        // The second ask would return 2, so a result of 2 shows the cache asked again and 1 shows
        // it kept the first answer.
        EXPECT_EQ(asking.Get(folder, 2), c.askedAgain ? 2 : 1);
        EXPECT_EQ(asking.asked, c.askedAgain ? 2 : 1);
    }
    // The skip comes after the loop so that the cases needing no root have already been checked.
    if (!root) GTEST_SKIP() << "the cases of another owner or group need root (the others ran)";
}

// Three parts, each starting from asked set to 0.
TEST(FolderAnswerCache, AFolderNotFoundAnAnswerNotKeptOrOneForgottenIsAskedAgain) {
    veqtest::TempDir box;
    Asking asking;
    // A folder not found is asked both times, so asked reaches 2.
    asking.Get(box / "missing");
    asking.Get(box / "missing");
    EXPECT_EQ(asking.asked, 2);
    asking.asked = 0;
    // An answer of 0 fails the keep test, so both calls ask.
    asking.Get(box.Path(), 0);
    asking.Get(box.Path(), 0);
    EXPECT_EQ(asking.asked, 2);
    asking.asked = 0;
    asking.Get(box.Path());
    // Forget drops the kept answer: the Get before it and the Get after it ask, and the last one
    // reuses the answer just kept, which gives 2.
    asking.cache.Forget(wxString::FromUTF8(box.Path()));
    asking.Get(box.Path());
    asking.Get(box.Path());
    EXPECT_EQ(asking.asked, 2);
}

TEST(FolderAnswerCache, AnAnswerIsAskedAgainOnceItIsOld) {
    // A change above the folder does not show in the folder itself.
    veqtest::TempDir box;
    // A lifetime of 50 ms lets the answer grow old while the test waits.
    FolderAnswerCache<int> cache(50ms);
    int asked = 0;
    // Each ask returns the next count and every answer is kept, so get() returns 1 until the
    // answer is old and the cache asks again for 2.
    const auto get = [&] {
        return cache.Get(wxString::FromUTF8(box.Path()), [&] { return ++asked; }, [](const int&) { return true; });
    };
    EXPECT_EQ(get(), 1);
    // The folder is never changed, so only the age of the answer can make get() return 2.
    EXPECT_TRUE(veqtest::WaitFor([&] { return get() == 2; }));
}

}  // namespace
