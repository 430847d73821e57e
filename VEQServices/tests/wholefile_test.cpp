// Files written whole or not at all: the final name shows either the old file
// or the complete new one, never a part, and nothing is written through a link.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "WholeFile.h"

using veqtest::FolderEntries;
using veqtest::ReadFile;
using veqtest::WriteFile;

namespace {

// Content that cycles through 'a' to 'z' (Bytes(28) is the alphabet then "ab"), so a truncated or
// shifted copy never equals the full one.
std::string Bytes(std::size_t length) {
    std::string bytes(length, '\0');
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>('a' + i % 26);
    return bytes;
}

// WriteFileWhole takes a pointer and a length. Its result is 0 on success or an errno value, which
// the tests compare against 0, ENOSPC and others.
int Write(const std::string& path, const std::string& data, mode_t mode = 0644) {
    return WriteFileWhole(path, data.data(), data.size(), mode);
}

// The id of a process that has ended (its zombie reaped).
pid_t EndedProcessId() {
    // The child exits at once, so the parent gets an id that stops naming a live process.
    const pid_t pid = fork();
    if (pid == 0) _exit(0);
    // Reaping the child removes its zombie, so the id names no process at all when the test uses
    // it.
    waitpid(pid, nullptr, 0);
    return pid;
}

TEST(WholeFile, ANewFileAppearsCompleteWithItsModeAndNothingElseIsLeft) {
    veqtest::TempDir folder;
    // With umask 022, the requested 0640 stays 0640 (0640 & ~022), so the mode checked below is
    // exactly the one asked for. The old mask is restored straight after so that no other test
    // sees the change.
    const mode_t old = umask(022);
    EXPECT_EQ(Write(folder / "out.bin", Bytes(300000), 0640), 0);
    umask(old);
    EXPECT_EQ(ReadFile(folder / "out.bin"), Bytes(300000));
    struct stat info;
    ASSERT_EQ(stat((folder / "out.bin").c_str(), &info), 0);
    // Masking with 07777 keeps only the permission, setuid, setgid and sticky bits, dropping the
    // file-type bits that st_mode also carries.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    // Only the final name remains, so the temporary was renamed into place rather than left beside
    // it.
    EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"out.bin"});
}

TEST(WholeFile, AFailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
    const struct {
        const char* what;
        std::size_t length;
        bool fillsTheDisk;
    } cases[] = {
        {"fits", 1000, false},
        {"fills the disk", 200000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A 64 KiB file system holds the 1000-byte case but not the 200000-byte one. The second
        // write therefore fails with ENOSPC partway through.
        veqtest::SmallDisk disk(64 * 1024);
        // Mounting needs privileges or tools that a build machine may lack, so the case is skipped
        // rather than failed.
        if (!disk.Mounted()) GTEST_SKIP() << "a small file system cannot be mounted here";
        WriteFile(disk / "doc.pdf", "old content");
        const int error = Write(disk / "doc.pdf", Bytes(c.length));
        if (c.fillsTheDisk) {
            EXPECT_EQ(error, ENOSPC);
            EXPECT_EQ(ReadFile(disk / "doc.pdf"), "old content");
        } else {
            EXPECT_EQ(error, 0);
            EXPECT_EQ(ReadFile(disk / "doc.pdf"), Bytes(c.length));
        }
        // In both cases the folder holds only doc.pdf: a commit and a failure each leave no
        // temporary behind.
        EXPECT_EQ(FolderEntries(disk.Path()), std::vector<std::string>{"doc.pdf"});
    }
}

TEST(WholeFile, ALinkAtTheFinalNameIsReplacedAndItsTargetLeftAlone) {
    veqtest::TempDir folder;
    WriteFile(folder / "victim", "precious");
    // The final name starts out as a symbolic link to another file.
    ASSERT_EQ(symlink((folder / "victim").c_str(), (folder / "out.jpg").c_str()), 0);
    EXPECT_EQ(Write(folder / "out.jpg", "image"), 0);
    EXPECT_EQ(ReadFile(folder / "victim"), "precious");
    struct stat info;
    // lstat examines the name itself, not a link's target. S_ISREG then shows that the link was
    // replaced by a regular file rather than followed.
    ASSERT_EQ(lstat((folder / "out.jpg").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(ReadFile(folder / "out.jpg"), "image");
}

TEST(WholeFile, TheTemporaryFileIsNeverOpenedThroughALink) {
    veqtest::TempDir folder;
    WriteFile(folder / "victim", "precious");
    // Links planted at the next names the temporary files of this process take.
    for (int i = 0; i < 5; ++i) {
        // Each call takes the next name in this process's sequence, so five links now sit on the
        // names the next writes would use.
        ASSERT_EQ(symlink((folder / "victim").c_str(), UniqueTemporaryPath(folder / "out.jpg").c_str()), 0);
    }
    veqtest::TempDir other;
    // A write in another folder moves the sequence on by one more name before the write under
    // test.
    ASSERT_EQ(Write(other / "first", "x"), 0);  // takes one more name
    EXPECT_EQ(Write(folder / "out.jpg", "image"), 0);
    EXPECT_EQ(ReadFile(folder / "victim"), "precious");
    EXPECT_EQ(ReadFile(folder / "out.jpg"), "image");
    // Seven entries: victim, the five planted links and out.jpg. The temporary that was used had
    // some other name and is gone.
    EXPECT_EQ(FolderEntries(folder.Path()).size(), 7u);  // the links stay, unused
}

TEST(WholeFile, NamesThatCannotBeWrittenAreRefusedWithTheirError) {
    veqtest::TempDir folder;
    // A folder at the final name makes the write fail with EISDIR, while a missing parent folder
    // gives ENOENT.
    ASSERT_EQ(mkdir((folder / "taken").c_str(), 0755), 0);
    const struct {
        std::string path;
        int error;
    } cases[] = {
        {folder / "taken", EISDIR},
        {folder / "missing/out.pdf", ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Constructing the writer opens its temporary. On failure File() is null, OpenError()
        // holds the errno, and Commit() reports that same error instead of 0.
        WholeFileWriter writer(c.path, 0644);
        EXPECT_EQ(writer.File(), nullptr);
        EXPECT_EQ(writer.OpenError(), c.error);
        EXPECT_EQ(writer.Commit(), c.error);
    }
    // Failed opens create nothing, so only the folder made above remains.
    EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"taken"});
}

TEST(WholeFile, AnAbandonedWriteRemovesItsTemporaryAndKeepsTheOldFile) {
    veqtest::TempDir folder;
    WriteFile(folder / "doc.pdf", "old content");
    {
        WholeFileWriter writer(folder / "doc.pdf", 0644);
        ASSERT_NE(writer.File(), nullptr);
        EXPECT_EQ(writer.Write("new", 3), 0);
        // While the writer lives, the folder holds two entries, doc.pdf and the temporary, and
        // doc.pdf still has its old content.
        EXPECT_EQ(FolderEntries(folder.Path()).size(), 2u);
        EXPECT_EQ(ReadFile(folder / "doc.pdf"), "old content");
    }
    // The writer was destroyed without Commit(), which removed its temporary and left the old file
    // as it was.
    EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"doc.pdf"});
    EXPECT_EQ(ReadFile(folder / "doc.pdf"), "old content");
}

TEST(WholeFile, TheTemporaryFileIsHiddenBesideTheFinalNameAndNamesItsProcess) {
    veqtest::TempDir folder;
    WholeFileWriter writer(folder / "Big Scan.pdf", 0644);
    ASSERT_NE(writer.File(), nullptr);
    const std::vector<std::string> entries = FolderEntries(folder.Path());
    ASSERT_EQ(entries.size(), 1u);
    // rfind(prefix, 0) == 0 tests that the name starts with "." + final name + ".tmp-" + pid +
    // "-", followed by the counter.
    EXPECT_EQ(entries[0].rfind(".Big Scan.pdf.tmp-" + std::to_string(getpid()) + "-", 0), 0u) << entries[0];
    EXPECT_EQ(writer.TemporaryPath(), folder / entries[0]);
    pid_t writerId = 0;
    // IsTemporaryName reads the writer's process id back out of the name.
    EXPECT_TRUE(IsTemporaryName(entries[0], writerId));
    EXPECT_EQ(writerId, getpid());
}

TEST(WholeFile, OnlyTheExactTemporaryPatternIsATemporaryName) {
    // Each case gives a name, whether it is a temporary name, and for those, the process id
    // expected from it.
    const struct {
        const char* name;
        bool temporary;
        pid_t writer;
    } cases[] = {
        {".Scan.pdf.tmp-19134-4", true, 19134},
        {".x.tmp-1-0", true, 1},
        {".Scan.pdf.tmp-12-3.tmp-19134-4", true, 19134},  // the temporary of "Scan.pdf.tmp-12-3"
        {"Scan.pdf.tmp-19134-4", false, 0},               // not hidden
        {".tmp-19134-4", false, 0},                       // no final name
        {"..tmp-19134-4", false, 0},
        {".Scan.pdf.tmp-19134", false, 0},                // no counter
        {".Scan.pdf.tmp-19134-", false, 0},
        {".Scan.pdf.tmp--4", false, 0},
        {".Scan.pdf.tmp-019134-4", false, 0},             // a leading zero
        {".Scan.pdf.tmp-19134-04", false, 0},
        {".Scan.pdf.tmp-0-4", false, 0},
        {".Scan.pdf.tmp-19134-4.bak", false, 0},
        {".Scan.pdf.tmp-19134-4x", false, 0},
        {".Scan.pdf.tmp-19x34-4", false, 0},
        {".Scan.pdf.TMP-19134-4", false, 0},
        {".Scan.pdf.tmp-+19134-4", false, 0},
        {".Scan.pdf.tmp-99999999999-4", false, 0},        // beyond any process id
        {".Scan.pdf.tmp-19134-4-5", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The id is compared only for names accepted as temporaries; its value after a rejection
        // is not checked.
        pid_t writer = 0;
        EXPECT_EQ(IsTemporaryName(c.name, writer), c.temporary);
        if (c.temporary) {
            EXPECT_EQ(writer, c.writer);
        }
    }
}

// The temporaries of one final name, hidden or as an earlier version named
// them, are removed when their process has ended; nothing else is.
TEST(WholeFile, OnlyRegularTemporariesOfEndedProcessesAreRemovedAsStale) {
    veqtest::TempDir folder;
    // dead is an id no process holds, live is the parent that is still running, and own is this
    // test process.
    const std::string dead = std::to_string(EndedProcessId());
    const std::string live = std::to_string(getppid());
    const std::string own = std::to_string(getpid());
    WriteFile(folder / "veq_config", "settings");
    WriteFile(folder / (".veq_config.tmp-" + dead + "-0"), "stale");
    WriteFile(folder / ("veq_config.tmp-" + dead + "-0"), "stale, of an earlier version");
    // This is a temporary of "veq_config.tmp-dead-3", not of veq_config, so cleaning veq_config's
    // temporaries leaves it.
    WriteFile(folder / ("veq_config.tmp-" + dead + "-3.tmp-" + dead + "-4"), "another name's");
    WriteFile(folder / (".veq_config.tmp-" + live + "-0"), "in use");
    WriteFile(folder / ("veq_config.tmp-" + own + "-0"), "in use");
    WriteFile(folder / (".other.tmp-" + dead + "-0"), "another file's");
    WriteFile(folder / "veq_config.tmp-x-0", "not a temporary");
    WriteFile(folder / "victim", "precious");
    // A link with a stale temporary's name stays, and its target keeps its content: only regular
    // files are removed.
    ASSERT_EQ(symlink("victim", (folder / (".veq_config.tmp-" + dead + "-9")).c_str()), 0);

    RemoveStaleTemporaries(folder / "veq_config");
    // Only the hidden and the unhidden regular temporaries of the ended process are expected to be
    // gone.
    std::vector<std::string> kept{".other.tmp-" + dead + "-0", "veq_config", ".veq_config.tmp-" + dead + "-9",
                                  ".veq_config.tmp-" + live + "-0", "veq_config.tmp-" + own + "-0",
                                  "veq_config.tmp-" + dead + "-3.tmp-" + dead + "-4",
                                  "veq_config.tmp-x-0", "victim"};
    // Sorted so the list can be compared with the sorted names FolderEntries returns.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(FolderEntries(folder.Path()), kept);
    EXPECT_EQ(ReadFile(folder / "victim"), "precious");
}

// A folder is cleared of the hidden temporaries of every name that ended
// processes left; files of live processes, of other users, links, folders and
// names that only look alike stay.
TEST(WholeFile, AFolderLosesOnlyTheTemporariesEndedProcessesOfThisUserLeft) {
    veqtest::TempDir folder;
    const std::string dead = std::to_string(EndedProcessId());
    const std::string live = std::to_string(getppid());
    const std::string own = std::to_string(getpid());
    // The only two entries expected to disappear: hidden temporaries of two different final names
    // left by the ended process.
    const std::vector<std::string> stale = {".BigScan2.pdf.tmp-" + dead + "-4", ".Scan1.jpeg.tmp-" + dead + "-0"};
    const std::vector<std::string> alike = {
        "BigScan2.pdf.tmp-" + dead + "-4",      // not hidden: a user's file, or an earlier version's
        ".BigScan2.pdf.tmp-" + dead,            // no counter
        ".BigScan2.pdf.tmp-" + dead + "-4.pdf", // more after the counter
        ".tmp-" + dead + "-4",                  // no final name
        ".BigScan2.pdf.tmp-0" + dead + "-4",    // a leading zero
        ".notes",
    };
    for (const std::string& name : stale) WriteFile(folder / name, "part");
    for (const std::string& name : alike) WriteFile(folder / name, "the user's");
    const std::string liveOne = ".Busy.pdf.tmp-" + live + "-1";
    const std::string ownOne = ".Mine.pdf.tmp-" + own + "-1";
    // This one has the ended process's id. It is kept only when it belongs to another user, and it
    // is removed otherwise.
    const std::string othersOne = ".Theirs.pdf.tmp-" + dead + "-1";
    const std::string linkOne = ".Link.pdf.tmp-" + dead + "-1";
    const std::string folderOne = ".Folder.tmp-" + dead + "-1";
    WriteFile(folder / liveOne, "in use");
    WriteFile(folder / ownOne, "in use");
    WriteFile(folder / othersOne, "another user's");
    WriteFile(folder / "victim", "precious");
    ASSERT_EQ(symlink("victim", (folder / linkOne).c_str()), 0);
    ASSERT_EQ(mkdir((folder / folderOne).c_str(), 0755), 0);
    // Without root the chown cannot run, so this file stays owned by the test's user and is
    // expected to be removed like the other stale ones.
    const bool otherUser = geteuid() == 0;  // only root can give a file away
    if (otherUser) {
        ASSERT_EQ(chown((folder / othersOne).c_str(), veqtest::kUnprivilegedId, veqtest::kUnprivilegedId), 0);
    }

    RemoveStaleTemporariesIn(folder.Path());
    std::vector<std::string> kept = alike;
    kept.insert(kept.end(), {liveOne, ownOne, linkOne, folderOne, "victim"});
    if (otherUser) {
        kept.push_back(othersOne);
    }
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(FolderEntries(folder.Path()), kept);
    EXPECT_EQ(ReadFile(folder / "victim"), "precious");
}

}  // namespace
