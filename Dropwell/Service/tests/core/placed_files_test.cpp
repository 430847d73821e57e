// The record of placed files: what counts as the service's own file after the
// user or another program has been at the folder, across a restart, and a
// record on disk that is hostile.
#include "PlacedFiles.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {

using Owner = PlacedFiles::Owner;

// PlacedFiles takes wxString paths, and the tests build them as UTF-8 std::strings.
wxString W(const std::string& path) { return wxString::FromUTF8(path); }

// In field order: server, mailbox, job id 10, size 1282, pages 1 and finish time. The format test
// shows them written in this same order.
const PlacedJob kJob{"127.0.0.1", "Scans", 10, 1282, 1, 1700000000};

// Each test gets its own temporary folder. The record file lives inside the same folder the files
// are placed in, which is why the record shows up in a listing of that folder.
class PlacedFilesTest : public ::testing::Test {
protected:
    veqtest::TempDir box;
    std::string folder = box.Path();
    std::string record = box / "PlacedFiles.txt";
};

// Each case writes a file of four bytes, notes it, changes it one way and checks the verdict. It
// then checks again through a fresh instance loaded from the flushed record, so the verdict must
// not depend on memory alone.
TEST_F(PlacedFilesTest, OnlyTheVeryFilePlacedCountsAsTheServices) {
    const struct {
        const char* what;
        std::function<void(const std::string&)> change;
        Owner expected;
    } cases[] = {
        {"untouched", [](const std::string&) {}, Owner::Placed},
        {"rewritten with other bytes", [](const std::string& p) { veqtest::WriteFile(p, "the user's edit"); },
         Owner::Changed},
        {"touched", [](const std::string& p) {
             // Leaves the access time as now and sets only the modification time to 12345 s. The
             // bytes and inode stay the same, so the Changed verdict shows that the modification
             // time is part of the file's identity.
             const timespec times[2] = {{0, UTIME_NOW}, {12345, 0}};
             ::utimensat(AT_FDCWD, p.c_str(), times, 0);
         }, Owner::Changed},
        {"replaced by another file of the same bytes", [](const std::string& p) {
             // The rename puts a new inode at the path with identical bytes. The verdict is still
             // Changed, so the identity is the inode and not the content.
             veqtest::WriteFile(p + ".new", "scan");
             ::rename((p + ".new").c_str(), p.c_str());
         }, Owner::Changed},
        {"deleted", [](const std::string& p) { ::unlink(p.c_str()); }, Owner::Gone},
        {"replaced by a link to the same bytes", [](const std::string& p) {
             // The path becomes a symlink to equal bytes, and Check reports Gone: a link at the
             // path is not taken for the placed file.
             veqtest::WriteFile(p + ".target", "scan");
             ::unlink(p.c_str());
             ::symlink((p + ".target").c_str(), p.c_str());
         }, Owner::Gone},
    };
    PlacedFiles placed(W(record));
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new name for each case keeps one case's entry from meeting the next case's file.
        const std::string path = folder + "/Scan" + std::to_string(n++) + ".PDF";
        veqtest::WriteFile(path, "scan");
        placed.Note(W(path), kJob);
        c.change(path);
        EXPECT_EQ(placed.Check(W(path)), c.expected);
        // The same after a restart: the record on disk says as much.
        placed.Flush();
        PlacedFiles again(W(record));
        again.Load();
        EXPECT_EQ(again.Check(W(path)), c.expected);
    }
    // A path never noted is Unknown.
    EXPECT_EQ(placed.Check(W(folder + "/Never.PDF")), Owner::Unknown);
    // A file the service never noted stays Unknown even when its bytes equal a placed file's.
    veqtest::WriteFile(folder + "/Users.PDF", "scan");
    EXPECT_EQ(placed.Check(W(folder + "/Users.PDF")), Owner::Unknown);
}

// Nothing exists at the path when it is noted, and the entry reads as Gone both in memory and
// after a reload.
TEST_F(PlacedFilesTest, AFileDeletedTheMomentItWasPlacedIsThePlacedFileGone) {
    // Its deletion is the user's deletion of the job's file; nothing that comes
    // at its path later is taken for it.
    PlacedFiles placed(W(record));
    const std::string path = folder + "/Scan.PDF";
    placed.Note(W(path), kJob);
    EXPECT_EQ(placed.Check(W(path)), Owner::Gone);
    placed.Flush();
    PlacedFiles again(W(record));
    again.Load();
    EXPECT_EQ(again.Check(W(path)), Owner::Gone);
    veqtest::WriteFile(path, "the user's own");
    // A file later written at that path is reported Changed, not Placed.
    EXPECT_EQ(placed.Check(W(path)), Owner::Changed);
}

// The folder is noted empty and then gets a page, which changes its modification time, yet it is
// still Placed. A folder's identity ignores its contents; the format test shows folders written
// with size and time 0.
TEST_F(PlacedFilesTest, APageFolderIsKnownByItselfWhateverIsPlacedInIt) {
    PlacedFiles placed(W(record));
    const std::string pages = folder + "/Photos";
    ASSERT_EQ(::mkdir(pages.c_str(), 0755), 0);
    placed.Note(W(pages), kJob);
    veqtest::WriteFile(pages + "/Photos_1.JPEG", "page");
    EXPECT_EQ(placed.Check(W(pages)), Owner::Placed);
    // A new folder at its path is another folder.
    ASSERT_EQ(::rename(pages.c_str(), (folder + "/Away").c_str()), 0);
    ASSERT_EQ(::mkdir(pages.c_str(), 0755), 0);
    EXPECT_EQ(placed.Check(W(pages)), Owner::Changed);
}

// ForgetStaleIn drops the entries directly in the given folder that no longer check as Placed.
// Entries in subfolders are left alone even when they too have changed.
TEST_F(PlacedFilesTest, ForgettingStaleEntriesKeepsWhatIsStillPlaced) {
    PlacedFiles placed(W(record));
    const std::string kept = folder + "/Kept.PDF", changed = folder + "/Changed.PDF", deeper = folder + "/a/b/Deep.PDF";
    ::mkdir((folder + "/a").c_str(), 0755);
    ::mkdir((folder + "/a/b").c_str(), 0755);
    // Only the top folder and its a/b child are made here. Each of the three files is written
    // before it is noted.
    for (const std::string& path : {kept, changed, deeper}) {
        veqtest::WriteFile(path, "scan");
        placed.Note(W(path), kJob);
    }
    veqtest::WriteFile(changed, "edited by the user");
    veqtest::WriteFile(deeper, "edited too, but not in the folder reconciled");
    placed.ForgetStaleIn(W(folder));
    EXPECT_EQ(placed.Check(W(kept)), Owner::Placed);
    // Unknown here means the entry was removed, not just reported as changed.
    EXPECT_EQ(placed.Check(W(changed)), Owner::Unknown);
    // The deeper file is in a subfolder of the reconciled folder, so its changed entry is kept.
    EXPECT_EQ(placed.Check(W(deeper)), Owner::Changed);
}

// A page inside a noted page folder and a file directly in the folder are both noted, then
// deleted. DeletionSeen records each deletion against the identity of the folder that held it. The
// test checks what counts as pending and what survives reconciliation.
TEST_F(PlacedFilesTest, AFileWhoseDeletionWaitsToBeDecidedStaysRecorded) {
    PlacedFiles placed(W(record));
    const std::string pages = folder + "/Photos", page = pages + "/Photos_2.JPEG", file = folder + "/Scan.PDF";
    ASSERT_EQ(::mkdir(pages.c_str(), 0755), 0);
    for (const std::string& path : {page, file}) {
        veqtest::WriteFile(path, "scan");
        placed.Note(W(path), kJob);
    }
    placed.Note(W(pages), kJob);
    ::unlink(page.c_str());
    ::unlink(file.c_str());
    // The identities are taken after the deletions. Both folders still exist, so the optional
    // results can be dereferenced.
    const FileIdentity mapped = *FolderIdentity(W(folder)), pageFolder = *FolderIdentity(W(pages));
    placed.DeletionSeen(W(page), pageFolder);
    placed.DeletionSeen(W(file), mapped);
    // A deletion of a path with no entry is not recorded.
    placed.DeletionSeen(W(folder + "/Never.PDF"), mapped);  // not recorded: nothing to wait for
    EXPECT_TRUE(placed.DeletionPending(W(file)));
    // Asking about the page folder itself answers true when one of its pages has a deletion
    // pending.
    EXPECT_TRUE(placed.DeletionPending(W(pages)));  // a page of the folder
    EXPECT_FALSE(placed.DeletionPending(W(folder + "/Never.PDF")));
    // A name that merely starts with the page folder's name is not treated as inside it.
    EXPECT_FALSE(placed.DeletionPending(W(folder + "/Photos 2")));
    // A reconciliation meanwhile keeps both: the deletion decides.
    placed.ForgetStaleIn(W(folder));
    EXPECT_EQ(placed.Check(W(file)), Owner::Gone);
    EXPECT_EQ(placed.Check(W(page)), Owner::Gone);
    placed.DeletionDecided(W(file));
    EXPECT_FALSE(placed.DeletionPending(W(file)));
    // A page folder replaced: its deletions are no longer waited for.
    ASSERT_EQ(::rename(pages.c_str(), (folder + "/Away").c_str()), 0);
    ASSERT_EQ(::mkdir(pages.c_str(), 0755), 0);
    EXPECT_FALSE(placed.DeletionPending(W(pages)));
    // With the file's deletion decided and the page folder replaced, this reconciliation removes
    // both entries.
    placed.ForgetStaleIn(W(folder));
    EXPECT_EQ(placed.Check(W(file)), Owner::Unknown);
    EXPECT_EQ(placed.Check(W(page)), Owner::Unknown);
}

// Covers the case where a reconciliation finds a Gone entry before any DeletionSeen. It keeps the
// entry and marks it pending itself, so a later DeletionSeen still finds the job.
TEST_F(PlacedFilesTest, AFileFoundGoneBeforeTheWatcherToldOfItStaysRecordedForItsDeletion) {
    // The user deletes the file just as its folder is reconciled: the
    // deletion, reported a moment later, still finds the file's entry, and
    // meanwhile the job is not fetched again.
    PlacedFiles placed(W(record));
    const std::string file = folder + "/Scan.PDF";
    veqtest::WriteFile(file, "scan");
    placed.Note(W(file), kJob);
    ASSERT_EQ(::unlink(file.c_str()), 0);
    placed.ForgetStaleIn(W(folder));
    EXPECT_EQ(placed.Check(W(file)), Owner::Gone);
    // Pending here is set by ForgetStaleIn alone; no DeletionSeen has been made yet.
    EXPECT_TRUE(placed.DeletionPending(W(file)));
    placed.ForgetStaleIn(W(folder));
    EXPECT_EQ(placed.Check(W(file)), Owner::Gone);
    // The entry's job can still be read after the reconciliations, so the deletion can be decided
    // for the right job.
    placed.DeletionSeen(W(file), *FolderIdentity(W(folder)));
    EXPECT_EQ(placed.JobOf(W(file))->jobId, kJob.jobId);
    EXPECT_TRUE(placed.DeletionPending(W(file)));
    // Once decided, the entry goes with the next reconciliation.
    placed.DeletionDecided(W(file));
    EXPECT_FALSE(placed.DeletionPending(W(file)));
    // After DeletionDecided nothing holds the entry any more, so this reconciliation removes it.
    placed.ForgetStaleIn(W(folder));
    EXPECT_EQ(placed.Check(W(file)), Owner::Unknown);
    // One whose deletion is never told of (deleted while the service was
    // off) is forgotten after a while, so that its job comes again.
    const std::string unseen = folder + "/Unseen.PDF";
    veqtest::WriteFile(unseen, "scan");
    placed.Note(W(unseen), kJob);
    ASSERT_EQ(::unlink(unseen.c_str()), 0);
    // Polls reconciliation until the unreported Gone entry is dropped. The test allows up to four
    // times kGoneNoticeWait for that, and afterwards nothing is pending for it.
    EXPECT_TRUE(veqtest::WaitFor([&] {
        placed.ForgetStaleIn(W(folder));
        return placed.Check(W(unseen)) == Owner::Unknown;
    }, DeletionRule::kGoneNoticeWait * 4));
    EXPECT_FALSE(placed.DeletionPending(W(unseen)));
}

// onDisk reads the record through a fresh instance, so it sees only what has been written to disk.
// It answers true only for an entry that checks as Placed.
TEST_F(PlacedFilesTest, AChangeReachesTheRecordSoonAndEveryChangeByTheEnd) {
    const auto onDisk = [&](const std::string& path) {
        PlacedFiles reader(W(record));
        reader.Load();
        return reader.Check(W(path)) == Owner::Placed;
    };
    const std::string first = folder + "/First.PDF";
    veqtest::WriteFile(first, "scan");
    {
        PlacedFiles placed(W(record));
        placed.Note(W(first), kJob);
        // Written by the record's own thread, without a flush.
        EXPECT_TRUE(veqtest::WaitFor([&] { return onDisk(first); }, std::chrono::seconds(10)));
        // A burst of changes: the last ones are written by the end at the latest.
        for (int i = 0; i < 300; ++i) {
            const std::string path = folder + "/Scan" + std::to_string(i) + ".PDF";
            veqtest::WriteFile(path, "scan");
            placed.Note(W(path), kJob);
        }
        placed.Forget(W(first));
    }
    // The forget is the last change made before destruction, and it too is on disk.
    EXPECT_FALSE(onDisk(first));
    for (int i = 0; i < 300; ++i) EXPECT_TRUE(onDisk(folder + "/Scan" + std::to_string(i) + ".PDF")) << i;
}

// The record's path is made a symlink to another file before anything is written.
TEST_F(PlacedFilesTest, TheRecordIsWrittenWholeAndNeverThroughALink) {
    const std::string victim = box / "victim.txt";
    veqtest::WriteFile(victim, "someone else's");
    ASSERT_EQ(::symlink(victim.c_str(), record.c_str()), 0);
    PlacedFiles placed(W(record));
    veqtest::WriteFile(folder + "/Scan.PDF", "scan");
    placed.Note(W(folder + "/Scan.PDF"), kJob);
    placed.Flush();
    // The link's target keeps its bytes, so the write did not go through the link.
    EXPECT_EQ(veqtest::ReadFile(victim), "someone else's");
    struct stat st;
    ASSERT_EQ(::lstat(record.c_str(), &st), 0);
    // After the flush the path holds a regular file with mode 0600, which means the link itself
    // was replaced.
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Nothing but the record itself is left beside it.
    EXPECT_EQ(veqtest::FolderEntries(folder), (std::vector<std::string>{"PlacedFiles.txt", "Scan.PDF", "victim.txt"}));
}

// The expected text is built from the stat of each entry. The header is "VEQPlacedFiles 2". Each
// line holds a kind ("f" or "d"), device, inode, size, modification time in nanoseconds, the job's
// four numbers, the server and mailbox each after "=", and then the path. Lines come in path
// order: "/b c%.PDF" sorts before the name of bytes above ASCII.
TEST_F(PlacedFilesTest, TheRecordOnDiskKeepsItsFormatByteForByte) {
    // Earlier versions and tools read the record: its text stays as it was,
    // in path order, whatever the service keeps in memory.
    const std::string file = folder + "/b c%.PDF", pageFolder = folder + "/\xC3\x9C";
    veqtest::WriteFile(file, "scan");
    ASSERT_EQ(::mkdir(pageFolder.c_str(), 0755), 0);
    // Odd values for the second entry: a server with a space, a mailbox containing "=", and
    // negative numbers that the parser still accepts.
    const PlacedJob other{"10.0.0.1 x", "Box=1", -7, -1, 0, -1};
    {
        PlacedFiles placed(W(record));
        placed.Note(W(pageFolder), other);
        placed.Note(W(file), kJob);
        placed.Flush();
    }
    struct stat f, d;
    ASSERT_EQ(::lstat(file.c_str(), &f), 0);
    ASSERT_EQ(::lstat(pageFolder.c_str(), &d), 0);
    // Adds the space that follows each number on a line.
    const auto number = [](auto value) { return std::to_string(value) + " "; };
    // Space is escaped as %20 and "%" as %25. The "=" inside "Box=1" stays as it is. The bytes
    // above ASCII in the path are written as they are. The time is seconds times 10^9 plus
    // nanoseconds, for example 5 s and 7 ns give 5000000007. The folder line has 0 for both size
    // and time.
    const std::string expected =
        "VEQPlacedFiles 2\n"
        "f " + number(f.st_dev) + number(f.st_ino) + "4 " +
        number(static_cast<std::int64_t>(f.st_mtim.tv_sec) * 1000000000 + f.st_mtim.tv_nsec) +
        "10 1282 1 1700000000 =127.0.0.1 =Scans " + folder + "/b c%25.PDF\n"
        "d " + number(d.st_dev) + number(d.st_ino) + "0 0 -7 -1 0 -1 =10.0.0.1%20x =Box=1 " + pageFolder + "\n";
    EXPECT_EQ(veqtest::ReadFile(record), expected);
}

// A good record is written to real.txt, by destruction at the end of the block. Each case then
// plants something that is not a single-link regular file at the record path. Load must ignore it,
// so the placed file stays Unknown.
TEST_F(PlacedFilesTest, ARecordThatIsNoPlainFileIsNotRead) {
    veqtest::WriteFile(folder + "/Scan.PDF", "scan");
    const std::string real = box / "real.txt";
    {
        PlacedFiles placed(W(real));
        placed.Note(W(folder + "/Scan.PDF"), kJob);
    }
    const struct {
        const char* what;
        std::function<bool()> plant;
    } cases[] = {
        {"a link to a good record", [&] { return ::symlink(real.c_str(), record.c_str()) == 0; }},
        {"a pipe nobody writes", [&] { return ::mkfifo(record.c_str(), 0666) == 0; }},
        {"a folder", [&] { return ::mkdir(record.c_str(), 0755) == 0; }},
        {"a second link to a good record of this user's", [&] { return ::link(real.c_str(), record.c_str()) == 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.plant());
        PlacedFiles placed(W(record));
        // A FIFO with no writer could make a plain blocking open wait forever.
        placed.Load();  // must not block on the pipe
        EXPECT_EQ(placed.Check(W(folder + "/Scan.PDF")), Owner::Unknown);
        ::unlink(record.c_str());
        ::rmdir(record.c_str());
    }
}

// Another user can only be given the folder and made to write the record when the test runs as
// root.
TEST_F(PlacedFilesTest, AGoodRecordWrittenByAnotherUserIsNotRead) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "another user's record can only be planted when the test runs as root";
    }
    veqtest::WriteFile(folder + "/Scan.PDF", "scan");
    const std::string real = box / "real.txt";
    {
        PlacedFiles placed(W(real));
        placed.Note(W(folder + "/Scan.PDF"), kJob);
    }
    const std::string text = veqtest::ReadFile(real);
    ASSERT_FALSE(text.empty());
    veqtest::GiveToUnprivilegedUser(folder, false);
    // Written by that user in the shared folder, with the very text a good
    // record of this user's would have.
    const veqtest::ChildResult planted = veqtest::RunAsUnprivileged([&] {
        // The child writes the exact text of a record this user could have written, with mode
        // 0644. Only the owner differs, and that alone makes Load ignore the record.
        veqtest::WriteFile(record, text);
        return ::chmod(record.c_str(), 0644) == 0 ? 0 : 1;
    });
    ASSERT_TRUE(planted.exited && planted.status == 0) << planted.output;
    struct stat st;
    ASSERT_EQ(::stat(record.c_str(), &st), 0);
    ASSERT_EQ(st.st_uid, veqtest::kUnprivilegedId);
    PlacedFiles placed(W(record));
    placed.Load();
    EXPECT_EQ(placed.Check(W(folder + "/Scan.PDF")), Owner::Unknown);
}

// Load(former) carries the shared record over only when it is a single-link file of this user's
// and no own record exists yet. Each check of loaded uses a fresh instance.
TEST_F(PlacedFilesTest, TheRecordAllUsersSharedIsCarriedOverOnlyWhenItIsThisUsersAndThereIsNoOwnYet) {
    const std::string former = box / "PlacedFiles.txt", own = box / "PlacedFiles-own.txt";
    const std::string scan = folder + "/Scan.PDF", other = folder + "/Other.PDF";
    veqtest::WriteFile(scan, "scan");
    veqtest::WriteFile(other, "other");
    {
        PlacedFiles shared(W(former));
        shared.Note(W(scan), kJob);
    }
    const auto loaded = [&] {
        PlacedFiles placed(W(own));
        placed.Load(W(former));
        return placed.Check(W(scan)) == Owner::Placed;
    };
    // The shared record was written when shared went out of scope.
    EXPECT_TRUE(loaded());
    // A second link to it: not read.
    ASSERT_EQ(::link(former.c_str(), (box / "link.txt").c_str()), 0);
    EXPECT_FALSE(loaded());
    ASSERT_EQ(::unlink((box / "link.txt").c_str()), 0);
    // Once there is a record of this user's own, the shared one is not read.
    {
        // Destruction of this instance writes the own record. The own record holds only Other.PDF,
        // so Scan.PDF being Unknown afterwards shows that the shared record was skipped.
        PlacedFiles placed(W(own));
        placed.Note(W(other), kJob);
    }
    EXPECT_FALSE(loaded());
}

// IsPlacedFor is true only when all six fields of the job match the noted one and the file itself
// is still the placed one. A default PlacedJob matches nothing.
TEST_F(PlacedFilesTest, AFileCountsOnlyForTheVeryScanItWasPlacedFor) {
    PlacedFiles placed(W(record));
    const std::string path = folder + "/Scan.PDF";
    veqtest::WriteFile(path, "scan");
    placed.Note(W(path), kJob);
    const auto with = [](std::function<void(PlacedJob&)> change) {
        PlacedJob job = kJob;
        change(job);
        return job;
    };
    const struct {
        const char* what;
        PlacedJob job;
        bool placedFor;
    } cases[] = {
        {"the very scan", kJob, true},
        {"another job of the same name", with([](PlacedJob& j) { j.jobId = 11; }), false},
        {"the same id in another mailbox", with([](PlacedJob& j) { j.mailbox = "Other"; }), false},
        {"the same id on another controller", with([](PlacedJob& j) { j.server = "127.0.0.2"; }), false},
        {"the id again with another size", with([](PlacedJob& j) { j.size = 1285; }), false},
        {"the id again with other pages", with([](PlacedJob& j) { j.pages = 2; }), false},
        {"the id again at another time", with([](PlacedJob& j) { j.finishTime += 1; }), false},
        {"no job", PlacedJob{}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(placed.IsPlacedFor(W(path), c.job), c.placedFor);
    }
    ASSERT_TRUE(placed.JobOf(W(path)));
    // JobOf gives back the noted job, and SameScan compares it as one scan.
    EXPECT_TRUE(placed.JobOf(W(path))->SameScan(kJob));
    veqtest::WriteFile(path, "the user's edit");
    // Editing the file makes even the very job's check false.
    EXPECT_FALSE(placed.IsPlacedFor(W(path), kJob));
}

// The second note has the same server, mailbox and id as the first but another size, so it is a
// new scan. Noting it drops the entries of the earlier scan. A job with another id keeps its
// entry.
TEST_F(PlacedFilesTest, ANewScanUnderAnIdMakesTheEarlierScansFilesTheUsers) {
    PlacedFiles placed(W(record));
    const std::string earlier = folder + "/Scan.PDF", later = folder + "/Scan (10).PDF", neighbour = folder + "/N.PDF";
    for (const std::string& path : {earlier, later, neighbour}) veqtest::WriteFile(path, path);
    placed.Note(W(earlier), kJob);
    PlacedJob next = kJob;
    next.size = 1285;
    PlacedJob other = kJob;
    other.jobId = 11;
    placed.Note(W(neighbour), other);
    placed.Note(W(later), next);
    EXPECT_EQ(placed.Check(W(earlier)), Owner::Unknown);
    EXPECT_TRUE(placed.IsPlacedFor(W(later), next));
    EXPECT_TRUE(placed.IsPlacedFor(W(neighbour), other));
    // A job's entries forgotten together; another job's stay.
    placed.ForgetJob(next);
    EXPECT_EQ(placed.Check(W(later)), Owner::Unknown);
    EXPECT_TRUE(placed.IsPlacedFor(W(neighbour), other));
}

// Writes by hand a version 1 record, whose lines carry no job fields, for a file that really is
// there.
TEST_F(PlacedFilesTest, ARecordOfBeforeJobsWereRecordedGivesFilesOfNoJob) {
    const std::string path = folder + "/Scan.PDF";
    veqtest::WriteFile(path, "scan");
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    const FileIdentity id = IdentityFromStat(st);
    veqtest::WriteFile(record, "VEQPlacedFiles 1\nf " + std::to_string(id.device) + " " + std::to_string(id.inode) +
                                   " " + std::to_string(id.size) + " " + std::to_string(id.mtimeNs) + " " + path +
                                   "\n");
    // The hand-written record is given the same 0600 mode the service writes its record with.
    ASSERT_EQ(::chmod(record.c_str(), 0600), 0);
    PlacedFiles placed(W(record));
    placed.Load();
    // The service's own file still (it is never taken for a user's), but no
    // job's: no deletion is decided from it.
    EXPECT_EQ(placed.Check(W(path)), Owner::Placed);
    EXPECT_FALSE(placed.JobOf(W(path)));
    EXPECT_FALSE(placed.IsPlacedFor(W(path), kJob));
    // Placed again for a job (its bytes found there), the entry names the job.
    placed.Note(W(path), kJob);
    placed.Flush();
    PlacedFiles again(W(record));
    again.Load();
    EXPECT_TRUE(again.IsPlacedFor(W(path), kJob));
}

// Parse keeps each line that parses and drops the rest. The result is keyed by path, which is why
// "/a/Photos" comes before "/a/Scan.PDF". Examples: a job id of 2147483648, one past the int
// range, is refused. A size of -1 is accepted but -2 is not. A last line with no line break is
// dropped. A wrong header, or a version 1 line under header 2, yields nothing.
TEST(PlacedFilesRecord, HostileTextGivesOnlyTheLinesThatParse) {
    const std::string header = "VEQPlacedFiles 1\n", v2 = "VEQPlacedFiles 2\n";
    const struct {
        const char* what;
        std::string text;
        std::vector<std::string> paths;
    } cases[] = {
        {"good lines", header + "f 1 2 3 4 /a/Scan.PDF\nd 1 5 0 0 /a/Photos\n", {"/a/Photos", "/a/Scan.PDF"}},
        {"no header", "f 1 2 3 4 /a/Scan.PDF\n", {}},
        {"a later version", "VEQPlacedFiles 3\nf 1 2 3 4 /a/Scan.PDF\n", {}},
        {"a line of the record's version 1 under version 2", v2 + "f 1 2 3 4 /a/Scan.PDF\n", {}},
        {"a good job line", v2 + "f 1 2 3 4 10 1282 1 1700 =127.0.0.1 =Scans /a/Scan.PDF\n", {"/a/Scan.PDF"}},
        {"a job id beyond an int", v2 + "f 1 2 3 4 2147483648 1 1 1 =s =m /a/Scan.PDF\n", {}},
        {"a size below -1", v2 + "f 1 2 3 4 10 -2 1 1 =s =m /a/Scan.PDF\n", {}},
        {"a negative page count", v2 + "f 1 2 3 4 10 1 -1 1 =s =m /a/Scan.PDF\n", {}},
        {"a text without its mark", v2 + "f 1 2 3 4 10 1 1 1 s =m /a/Scan.PDF\n", {}},
        {"a text with a bad escape", v2 + "f 1 2 3 4 10 1 1 1 =s%2 =m /a/Scan.PDF\n", {}},
        {"a text with an escaped NUL", v2 + "f 1 2 3 4 10 1 1 1 =s%00 =m /a/Scan.PDF\n", {}},
        {"a job line cut before the path", v2 + "f 1 2 3 4 10 1 1 1 =s =m\n", {}},
        {"a cut last line", header + "f 1 2 3 4 /a/One.PDF\nf 1 2 3 4 /a/Tw", {"/a/One.PDF"}},
        {"unknown kind", header + "x 1 2 3 4 /a/Scan.PDF\n", {}},
        {"not a number", header + "f 1 2a 3 4 /a/Scan.PDF\n", {}},
        {"a number too big", header + "f 1 99999999999999999999 3 4 /a/Scan.PDF\n", {}},
        {"a negative time", header + "f 1 2 3 -4 /a/Scan.PDF\n", {}},
        {"missing fields", header + "f 1 2 /a/Scan.PDF\n", {}},
        {"a relative path", header + "f 1 2 3 4 a/Scan.PDF\n", {}},
        {"an empty path", header + "f 1 2 3 4 \n", {}},
        {"a bad escape", header + "f 1 2 3 4 /a/%G0.PDF\nf 1 2 3 4 /a/%4\n", {}},
        {"an escaped line break", header + "f 1 2 3 4 /a/two%0Alines%25.PDF\n", {"/a/two\nlines%.PDF"}},
        {"an escaped NUL", header + "f 1 2 3 4 /a/%00.PDF\n", {}},
        {"an overlong line", header + "f 1 2 3 4 /" + std::string(PlacedFiles::kMaxLineBytes, 'a') + "\n", {}},
        {"blank and CR lines", header + "\n\r\nf 1 2 3 4 /a/Scan.PDF\n", {"/a/Scan.PDF"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> paths;
        // Only the paths are compared, as UTF-8, in the map's order.
        for (const auto& [path, entry] : PlacedFiles::Parse(c.text)) paths.push_back(path.utf8_string());
        EXPECT_EQ(paths, c.paths);
    }
}

// Format followed by Parse must give back every entry: a file, a folder and an entry with no job.
// The entries have names with spaces, "%", a line break and text beyond ASCII, plus a job whose
// server and mailbox need escaping.
TEST(PlacedFilesRecord, WhatIsWrittenIsReadBackAndTheEntriesAreBounded) {
    std::map<wxString, PlacedFiles::Entry> entries;
    // The second identity has zero size and time and true in its last field, like the "d" lines
    // that hold folders.
    const FileIdentity file{1, 2, 3, 4, false}, folder{5, 6, 0, 0, true};
    // Texts of a controller: blanks, escapes and line breaks in its names.
    const PlacedJob hostile{"10.0.0.1 %20x", wxString::FromUTF8("Box\n=Ü"), -7, -1, 0, -1};
    const auto makeEntry = [](const FileIdentity& identity, const PlacedJob& job) {
        PlacedFiles::Entry e;
        e.identity = identity;
        e.job = job;
        return e;
    };
    entries["/a/b c/%odd\nname.PDF"] = makeEntry(file, kJob);
    entries[wxString::FromUTF8("/a/Ünïcode")] = makeEntry(folder, hostile);
    entries["/a/Before jobs were recorded.PDF"] = makeEntry(file, PlacedJob{});
    // Identities are compared with Matches and jobs with Known and SameScan, rather than field by
    // field.
    const auto back = PlacedFiles::Parse(PlacedFiles::Format(entries));
    ASSERT_EQ(back.size(), 3u);
    for (const auto& [path, entry] : entries) {
        ASSERT_TRUE(back.count(path)) << path;
        EXPECT_TRUE(back.at(path).identity.Matches(entry.identity));
        EXPECT_EQ(back.at(path).job.Known(), entry.job.Known());
        if (entry.job.Known()) {
            EXPECT_TRUE(back.at(path).job.SameScan(entry.job)) << path;
        }
    }

    // Builds kMaxEntries + 1 lines with distinct paths; the loop bound is inclusive. Parse must
    // stop at exactly kMaxEntries.
    std::string many = "VEQPlacedFiles 1\n";  // a record of before jobs were recorded
    for (size_t i = 0; i <= PlacedFiles::kMaxEntries; ++i) many += "f 1 2 3 4 /a/" + std::to_string(i) + "\n";
    EXPECT_EQ(PlacedFiles::Parse(many).size(), PlacedFiles::kMaxEntries);
}

}  // namespace

// Entries loaded from the record must be found by their job just as fresh ones are.
TEST_F(PlacedFilesTest, AJobsEntriesAreFoundByTheJobAfterARestartAndAfterAPathWentToAnotherJob) {
    const std::string mine = folder + "/Mine.PDF", moved = folder + "/Moved.PDF", other = folder + "/Other.PDF";
    for (const std::string& path : {mine, moved, other}) veqtest::WriteFile(path, path);
    PlacedJob second = kJob;
    second.jobId = 11;
    {
        PlacedFiles placed(W(record));
        placed.Note(W(mine), kJob);
        placed.Note(W(other), second);
    }
    PlacedFiles placed(W(record));
    placed.Load();
    // The same path placed again for another job is that job's alone.
    placed.Note(W(moved), kJob);
    placed.Note(W(moved), second);
    // A new scan under the first job's id forgets the entries loaded for it.
    PlacedJob next = kJob;
    next.size = 1285;
    const std::string nextPath = folder + "/Next.PDF";
    veqtest::WriteFile(nextPath, "next");
    // The new scan under id 10 drops Mine.PDF, which was loaded from the record for the earlier
    // scan.
    placed.Note(W(nextPath), next);
    EXPECT_EQ(placed.Check(W(mine)), Owner::Unknown);
    EXPECT_TRUE(placed.IsPlacedFor(W(moved), second));
    // ForgetJob(second) removes both the loaded Other.PDF and the re-noted Moved.PDF.
    placed.ForgetJob(second);
    EXPECT_EQ(placed.Check(W(moved)), Owner::Unknown);
    EXPECT_EQ(placed.Check(W(other)), Owner::Unknown);
    EXPECT_TRUE(placed.IsPlacedFor(W(nextPath), next));
}

namespace {

// Both deletions are seen with a time just past kDeletionPendingAtMost ago. Only the one marked
// with DeletionQueued still counts as pending.
TEST_F(PlacedFilesTest, AQueuedDeletionStaysPendingPastTheWaitOfAHeldOne) {
    // Guard: a deletion waiting for its controller is not given up after
    // kDeletionPendingAtMost, while its folder is the same.
    PlacedFiles placed(W(record));
    const std::string held = folder + "/Held.PDF", queued = folder + "/Queued.PDF";
    for (const std::string& path : {held, queued}) {
        veqtest::WriteFile(path, "scan");
        placed.Note(W(path), kJob);
        ::unlink(path.c_str());
        const auto longAgo = std::chrono::steady_clock::now() - DeletionRule::kDeletionPendingAtMost;
        // The optional third argument sets when the deletion was seen, here a second beyond the
        // limit.
        placed.DeletionSeen(W(path), *FolderIdentity(W(folder)), longAgo - std::chrono::seconds(1));
    }
    placed.DeletionQueued(W(queued));
    EXPECT_FALSE(placed.DeletionPending(W(held)));
    EXPECT_TRUE(placed.DeletionPending(W(queued)));
    EXPECT_TRUE(placed.DeletionQueuedFor(W(queued)));
    EXPECT_FALSE(placed.DeletionQueuedFor(W(held)));
    // A reconciliation keeps its entry for the deletion to be sent.
    placed.ForgetStaleIn(W(folder));
    EXPECT_EQ(placed.JobOf(W(queued))->jobId, kJob.jobId);
    // Deciding the deletion clears both the pending state and the queued mark.
    placed.DeletionDecided(W(queued));
    EXPECT_FALSE(placed.DeletionPending(W(queued)));
    EXPECT_FALSE(placed.DeletionQueuedFor(W(queued)));
}

// EntriesOfJobsGone returns the entries directly in the folder for the given server and mailbox
// whose job id is not in the listed ids and that were placed before the mark. A page folder is
// returned as itself, flagged as a page folder, and not page by page. Results come in path order.
TEST_F(PlacedFilesTest, TheEntriesOfJobsGoneAreThoseOfTheMailboxPlacedBeforeTheListingAndNotListed) {
    // Guards: the mailbox's own entries, directly in the folder, not listed,
    // placed before the mark.
    PlacedFiles placed(W(record));
    const auto job = [](int id, const char* mailbox = "Scans", const char* server = "127.0.0.1") {
        return PlacedJob{server, mailbox, id, 1282, 1, 1700000000};
    };
    const auto place = [&](const std::string& name, const PlacedJob& owner) {
        veqtest::WriteFile(folder + "/" + name, "scan");
        placed.Note(W(folder + "/" + name), owner);
    };
    place("Listed.PDF", job(1));
    place("Gone.PDF", job(2));
    place("OtherMailbox.PDF", job(3, "Other"));
    place("OtherServer.PDF", job(4, "Scans", "127.0.0.2"));
    ASSERT_EQ(::mkdir((folder + "/Pages").c_str(), 0755), 0);
    PlacedJob paged = job(5);
    paged.pages = 2;
    place("Pages/Pages_1.JPEG", paged);
    place("Pages/Pages_2.JPEG", paged);
    placed.Note(W(folder + "/Pages"), paged);
    // Noting AfterTheMark after taking the mark excludes it, even though job 6 is not listed.
    const std::uint64_t mark = placed.PlacementMark();
    place("AfterTheMark.PDF", job(6));
    const std::vector<PlacedFiles::GoneJobEntry> gone =
        placed.EntriesOfJobsGone(W(folder), "127.0.0.1", "Scans", {1}, mark);
    std::vector<std::string> paths;
    for (const auto& entry : gone) paths.push_back(entry.path.utf8_string().substr(folder.size() + 1));
    EXPECT_EQ(paths, (std::vector<std::string>{"Gone.PDF", "Pages"}));
    ASSERT_EQ(gone.size(), 2u);
    EXPECT_FALSE(gone[0].pageFolder);
    EXPECT_TRUE(gone[1].pageFolder);
    EXPECT_EQ(gone[1].job.jobId, 5);
    // The page folder's pages, for this scan only.
    EXPECT_EQ(placed.PagesOf(W(folder + "/Pages"), paged),
              (std::vector<wxString>{W(folder + "/Pages/Pages_1.JPEG"), W(folder + "/Pages/Pages_2.JPEG")}));
    PlacedJob otherScan = paged;
    otherScan.size = 1;
    EXPECT_TRUE(placed.PagesOf(W(folder + "/Pages"), otherScan).empty());
    EXPECT_TRUE(placed.PlacedSince(job(6), mark));
    EXPECT_FALSE(placed.PlacedSince(job(2), mark));
    // Entries read from the record count as placed before any mark.
    placed.Flush();
    PlacedFiles again(W(record));
    again.Load();
    // After a reload every entry counts as placed before any mark. With ids 1, 2 and 5 listed, the
    // other mailbox and the other server are still excluded, which leaves only job 6's file.
    EXPECT_EQ(again.EntriesOfJobsGone(W(folder), "127.0.0.1", "Scans", {1, 2, 5}, again.PlacementMark()).size(), 1u);
}

}  // namespace
