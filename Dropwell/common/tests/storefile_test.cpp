// The files of the store's shared folder: the empty signal file, made again
// without writing through whatever another user planted under its name, and
// the opening of a file that must be a plain file, which neither follows a
// link nor blocks on a FIFO planted there.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include <cstdlib>
#include <string>

#include "StoreFile.h"
#include "TestSupport.h"

namespace {

TEST(StoreFile, AnEmptyFileReplacesWhatWasPlantedUnderItsName) {
    veqtest::TempDir dir;
    const std::string name = dir / "VEQFMWATCH_100804659.txt";
    const std::string victim = dir / "notes.txt";
    const std::string neverMade = dir / "never made";
    struct Case {
        const char* what;
        std::function<void()> plant;
    } cases[] = {
        {"nothing", [] {}},
        {"a stale file", [&] { veqtest::WriteFile(name, "stale"); }},
        {"a link to a user's file", [&] { ASSERT_EQ(::symlink(victim.c_str(), name.c_str()), 0); }},
        {"a link to a path not yet made", [&] { ASSERT_EQ(::symlink(neverMade.c_str(), name.c_str()), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        veqtest::WriteFile(victim, "the user's own text");
        ::unlink(name.c_str());
        c.plant();

        EXPECT_TRUE(DROPWELL::RecreateEmptyStoreFile(name));

        struct stat info;
        ASSERT_EQ(::lstat(name.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_size, 0);
        EXPECT_EQ(veqtest::ReadFile(victim), "the user's own text");
        EXPECT_FALSE(veqtest::FileExists(neverMade));
    }
}

TEST(StoreFile, AFolderInPlaceOfTheFileIsReportedAndKept) {
    veqtest::TempDir dir;
    const std::string name = dir / "VEQFMWATCH_100804659.txt";
    ASSERT_EQ(::mkdir(name.c_str(), 0755), 0);
    EXPECT_FALSE(DROPWELL::RecreateEmptyStoreFile(name));
    struct stat info;
    ASSERT_EQ(::lstat(name.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
}

// A FIFO would block a plain open until a writer came: each case must return
// at once, so the test ends rather than hangs when it does not.
TEST(StoreFile, OnlyAPlainFileIsOpenedAndNothingPlantedBlocks) {
    veqtest::TempDir dir;
    const std::string name = dir / "VEQ_XML_MUTEX.lock";
    const std::string victim = dir / "notes.txt";
    veqtest::WriteFile(victim, "the user's own text");
    const struct Case {
        const char* what;
        std::function<void()> plant;
        int flags;
        int error;  // 0: opened
    } cases[] = {
        {"a plain file", [&] { veqtest::WriteFile(name, "x"); }, O_RDONLY, 0},
        {"nothing, made", [] {}, O_RDONLY | O_CREAT, 0},
        {"nothing", [] {}, O_RDONLY, ENOENT},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(name.c_str(), 0666), 0); }, O_RDONLY | O_CREAT, EINVAL},
        {"a FIFO, for writing", [&] { ASSERT_EQ(::mkfifo(name.c_str(), 0666), 0); }, O_RDWR, EINVAL},
        {"a folder", [&] { ASSERT_EQ(::mkdir(name.c_str(), 0755), 0); }, O_RDONLY, EINVAL},
        {"a link to a user's file", [&] { ASSERT_EQ(::symlink(victim.c_str(), name.c_str()), 0); }, O_RDONLY | O_CREAT,
         ELOOP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(std::system(("rm -rf '" + name + "'").c_str()), 0);
        c.plant();
        errno = 0;
        const int fd = DROPWELL::OpenPlainStoreFile(name, c.flags, 0666);
        if (c.error != 0) {
            EXPECT_EQ(fd, -1);
            EXPECT_EQ(errno, c.error);
            continue;
        }
        ASSERT_GE(fd, 0);
        // A descriptor that blocks as usual once it is known to be a plain file.
        EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
        EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
        ::close(fd);
    }
    EXPECT_EQ(veqtest::ReadFile(victim), "the user's own text");
}

}  // namespace
