// The vnode filter over inotify, on real folders of the sandbox.
#include "veq_kqueue/event.h"

#include "TestSupport.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

// Asking for every NOTE_* flag makes each event carry everything found, since only flags both
// found and wanted are handed out.
constexpr uint32_t kAllNotes = NOTE_DELETE | NOTE_WRITE | NOTE_EXTEND | NOTE_ATTRIB | NOTE_LINK |
                               NOTE_RENAME | NOTE_REVOKE | NOTE_LOST;

// Opening the stream creates a missing file, which a watched folder reports as a created name; an
// existing file is truncated instead.
void Touch(const std::string& path) { std::ofstream(path) << ""; }

// Each test gets its own queue and folder; TearDown ends every handle the test opened, then closes
// the queue, so a handle a test already closed just fails again with EBADF.
class Kqueue : public ::testing::Test {
protected:
    void SetUp() override {
        kq = kqueue();
        ASSERT_GE(kq, 0);
    }
    void TearDown() override {
        for (int h : handles) kq_vnode_close(h);
        close(kq);
    }

    // Registers path with EV_CLEAR; returns its handle.
    int Watch(const std::string& path, uint16_t extraFlags = 0) {
        const int h = kq_vnode_open(path.c_str());
        EXPECT_GT(h, 0) << path;
        handles.push_back(h);
        struct kevent change;
        // udata is ten times the handle so tests can check it comes back unchanged. With no room
        // for events, kevent returns 0 once the change is applied and -1 when it fails.
        EV_SET(&change, uintptr_t(h), EVFILT_VNODE, EV_ADD | EV_ENABLE | EV_CLEAR | extraFlags, kAllNotes, 0,
               reinterpret_cast<void*>(uintptr_t(h) * 10));
        EXPECT_EQ(kevent(kq, &change, 1, nullptr, 0, nullptr), 0);
        return h;
    }

    // One read of at most one event; 0 flags when nothing came in time.
    struct kevent Read(long ms = 1000) {
        struct kevent ev {};
        // The wait is split into seconds and nanoseconds: 1500 ms gives {1, 500000000}.
        timespec t{ms / 1000, (ms % 1000) * 1000000};
        const int n = kevent(kq, nullptr, 0, &ev, 1, &t);
        EXPECT_GE(n, 0);
        // Zeroing on a timeout keeps fflags 0 as the sign that nothing came.
        if (n == 0) ev = {};
        return ev;
    }

    veqtest::TempDir dir;
    int kq = -1;
    std::vector<int> handles;
};

// Two created files give NOTE_WRITE, the created sub-folder NOTE_WRITE and NOTE_LINK, and the
// folder's own chmod NOTE_ATTRIB; EV_CLEAR merges them into one event and empties them once it is
// handed out.
TEST_F(Kqueue, ChangesOfAFolderAreMergedIntoOneEventUntilRead) {
    const int h = Watch(dir.Path());
    Touch(dir / "a");
    Touch(dir / "b");
    ASSERT_EQ(mkdir((dir / "sub").c_str(), 0700), 0);
    ASSERT_EQ(chmod(dir.Path().c_str(), 0750), 0);
    const struct kevent ev = Read();
    EXPECT_EQ(ev.ident, uintptr_t(h));
    EXPECT_EQ(ev.filter, EVFILT_VNODE);
    EXPECT_EQ(ev.fflags, uint32_t(NOTE_WRITE | NOTE_LINK | NOTE_ATTRIB));
    EXPECT_EQ(ev.udata, reinterpret_cast<void*>(uintptr_t(h) * 10));
    EXPECT_EQ(Read(50).fflags, 0u) << "EV_CLEAR hands the flags out once";
}

// The names kq_vnode_take_names hands out, or {"lost"} when it reports them lost.
std::vector<std::string> TakeNames(int kq, int handle) {
    std::vector<std::string> names;
    // The lambda captures nothing, so it converts to the plain function pointer
    // kq_vnode_take_names expects; the vector travels as the context.
    const int n = kq_vnode_take_names(
        kq, handle, [](const char* name, void* out) { static_cast<std::vector<std::string>*>(out)->push_back(name); },
        &names);
    // Any failure, ENOBUFS or an unknown registration, reads as {"lost"}.
    if (n < 0) return {"lost"};
    EXPECT_EQ(size_t(n), names.size());
    return names;
}

TEST_F(Kqueue, AFoldersChangedNamesAreKeptUntilTakenAndLostWhenTooMany) {
    Touch(dir / "old");
    const int h = Watch(dir.Path());
    Touch(dir / "a");
    Touch(dir / "b");
    ASSERT_EQ(rename((dir / "a").c_str(), (dir / "c").c_str()), 0);
    ASSERT_EQ(unlink((dir / "b").c_str()), 0);
    ASSERT_EQ(mkdir((dir / "sub").c_str(), 0700), 0);
    { std::ofstream(dir / "old") << "written"; }  // no name changed
    // The rename yields a moved-out a and a moved-in c; writing into old changes no name, and
    // IN_MODIFY is not watched on a folder, so it adds nothing to the expected list.
    EXPECT_EQ(Read().fflags & NOTE_WRITE, uint32_t(NOTE_WRITE));
    EXPECT_EQ(TakeNames(kq, h), (std::vector<std::string>{"a", "b", "a", "c", "b", "sub"}));
    EXPECT_EQ(TakeNames(kq, h), std::vector<std::string>{}) << "taken once";
    // i runs from 0 to 4096, so 4097 names are created: the first 4096 fill the kept list and the
    // next one drops it, marking the names lost.
    for (int i = 0; i <= 4096; ++i) Touch(dir / ("many_" + std::to_string(i)));
    // Names are recorded only when kevent drains inotify, so this read must come before taking
    // them.
    Read();
    EXPECT_EQ(TakeNames(kq, h), std::vector<std::string>{"lost"});
    // Taking the names that were reported lost clears the loss, so this one created name is kept
    // alone.
    Touch(dir / "after");
    Read();
    EXPECT_EQ(TakeNames(kq, h), std::vector<std::string>{"after"}) << "kept again once the loss was told";
    EXPECT_EQ(kq_vnode_take_names(kq, 999999, [](const char*, void*) {}, nullptr), -1);
}

TEST_F(Kqueue, WritesIntoFilesOfAFolderDoNotChangeTheFolder) {
    Touch(dir / "a");
    Watch(dir.Path());
    std::ofstream(dir / "a") << "more";
    EXPECT_EQ(Read(100).fflags, 0u);
}

TEST_F(Kqueue, AWatchedFileReportsWriteAttributesRenameAndDelete) {
    const std::string file = dir / "f";
    Touch(file);
    Watch(file);
    // Each change is read before the next, and EV_CLEAR empties the flags at every read, so each
    // read holds only its own flags. Unlinking the last name drops the link count (IN_ATTRIB) and
    // frees the file (IN_DELETE_SELF), merged into one event.
    const struct {
        std::function<void()> change;
        uint32_t notes;
    } cases[] = {
        {[&] { std::ofstream(file, std::ios::app) << "x"; }, NOTE_WRITE},
        {[&] { chmod(file.c_str(), 0600); }, NOTE_ATTRIB},
        {[&] { rename(file.c_str(), (dir / "g").c_str()); }, NOTE_RENAME},
        {[&] { unlink((dir / "g").c_str()); }, NOTE_DELETE | NOTE_ATTRIB},
    };
    for (const auto& c : cases) {
        c.change();
        EXPECT_EQ(Read().fflags, c.notes);
    }
}

// rmdir frees the folder at once because no descriptor holds it, so inotify reports the deletion
// of the watched folder itself.
TEST_F(Kqueue, ADeletedFolderIsReportedAtOnceSinceNoDescriptorHoldsIt) {
    const std::string sub = dir / "sub";
    ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
    Watch(sub);
    ASSERT_EQ(rmdir(sub.c_str()), 0);
    EXPECT_TRUE(Read().fflags & NOTE_DELETE);
}

// Both handles name the same inode, so they share one inotify watch; closing the first drops only
// its share, and closing the second removes the watch, after which nothing is reported.
TEST_F(Kqueue, HandlesOfOneFolderShareItsWatchUntilTheLastIsClosed) {
    const int first = Watch(dir.Path());
    const int second = Watch(dir.Path());
    ASSERT_EQ(kq_vnode_close(first), 0);
    Touch(dir / "a");
    const struct kevent ev = Read();
    EXPECT_EQ(ev.ident, uintptr_t(second));
    EXPECT_EQ(ev.fflags, uint32_t(NOTE_WRITE));
    ASSERT_EQ(kq_vnode_close(second), 0);
    Touch(dir / "b");
    EXPECT_EQ(Read(50).fflags, 0u);
}

// The creation is still in inotify's queue when the registration is removed; drained later, its
// watch descriptor maps to no registration, so it is dropped.
TEST_F(Kqueue, EventsOfRemovedRegistrationsAreNotReported) {
    const int h = Watch(dir.Path());
    Touch(dir / "a");
    struct kevent change;
    EV_SET(&change, uintptr_t(h), EVFILT_VNODE, EV_DELETE, 0, 0, nullptr);
    ASSERT_EQ(kevent(kq, &change, 1, nullptr, 0, nullptr), 0);
    EXPECT_EQ(Read(50).fflags, 0u);
}

// A one-shot registration is erased, with its share of the watch, as soon as its event is handed
// out.
TEST_F(Kqueue, OneShotRegistrationsReportOnce) {
    Watch(dir.Path(), EV_ONESHOT);
    Touch(dir / "a");
    EXPECT_EQ(Read().fflags, uint32_t(NOTE_WRITE));
    Touch(dir / "b");
    EXPECT_EQ(Read(50).fflags, 0u);
}

// The waiting kevent unlocks the mutex around poll, so the change made 100 ms later wakes it well
// within 5 s.
TEST_F(Kqueue, AWaitWakesForAChangeMadeByAnotherThread) {
    Watch(dir.Path());
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        Touch(dir / "late");
    });
    EXPECT_EQ(Read(5000).fflags, uint32_t(NOTE_WRITE));
    writer.join();
}

TEST_F(Kqueue, BadRequestsAreRefused) {
    errno = 0;
    EXPECT_EQ(kq_vnode_open((dir / "missing").c_str()), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(kq_vnode_close(987654), -1);
    EXPECT_EQ(errno, EBADF);

    struct kevent change, out;
    EV_SET(&change, 987654, EVFILT_VNODE, EV_ADD | EV_CLEAR, kAllNotes, 0, nullptr);
    EXPECT_EQ(kevent(kq, &change, 1, nullptr, 0, nullptr), -1) << "no room: the error is the result";
    EXPECT_EQ(errno, EBADF);
    timespec zero{0, 0};
    // With room, the failed change comes back at once as an event and kevent returns before any
    // wait.
    ASSERT_EQ(kevent(kq, &change, 1, &out, 1, &zero), 1) << "room: the error comes back as an event";
    EXPECT_EQ(out.flags, EV_ERROR);
    EXPECT_EQ(out.data, EBADF);

    // kq + 1000 names no queue, so the read fails before any wait.
    EXPECT_EQ(kevent(kq + 1000, nullptr, 0, &out, 1, &zero), -1);
    EXPECT_EQ(errno, EBADF);
}

TEST_F(Kqueue, TheReaderIsBehindUntilItHasTakenAndActedOnEverythingQueued) {
    const std::string a = dir / "a", b = dir / "b";
    ASSERT_EQ(mkdir(a.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(b.c_str(), 0700), 0);
    Watch(a);
    Watch(b);
    // Registering with no room for events returns before the handed-out mark is touched, and
    // nothing is unread or pending yet.
    EXPECT_EQ(kq_behind(kq), 0);
    Touch(a + "/1");
    EXPECT_EQ(kq_behind(kq), 1) << "unread by the queue";
    Touch(b + "/1");
    // With room for one event, the registration with the lower handle is handed out and the
    // other's flags stay pending.
    EXPECT_NE(Read().fflags, 0u);
    EXPECT_EQ(kq_behind(kq), 1) << "one folder's change handed out, the other's waiting";
    EXPECT_NE(Read().fflags, 0u);
    // A registration made meanwhile (another thread's) is no read: the
    // reader may still be acting on what it took.
    const std::string c = dir / "c";
    ASSERT_EQ(mkdir(c.c_str(), 0700), 0);
    Watch(c);
    EXPECT_EQ(kq_behind(kq), 1) << "the last event handed out may still be acted on";
    // A zero-timeout read clears the handed-out mark, finds nothing and returns 0 without setting
    // it again.
    EXPECT_EQ(Read(0).fflags, 0u);
    EXPECT_EQ(kq_behind(kq), 0) << "the reader came back for more and found none";
    EXPECT_EQ(kq_behind(kq + 1000), -1);
    EXPECT_EQ(errno, EBADF);
}

TEST_F(Kqueue, AnOverflowOfInotifyReportsEveryFolderAsWrittenWithChangesLostAndTheGoneAsDeleted) {
    int queued = 0;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queued;
    // The test needs one event more than the kernel's limit, so a limit that cannot be read or is
    // very large skips it.
    if (queued <= 0 || queued > 100000) GTEST_SKIP() << "inotify queue of " << queued << " events";
    const std::string busy = dir / "busy", quiet = dir / "quiet";
    ASSERT_EQ(mkdir(busy.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(quiet.c_str(), 0700), 0);
    const int busyHandle = Watch(busy), quietHandle = Watch(quiet);
    // queued + 1 creations in busy exceed inotify's queue, which then ends with an overflow event.
    for (int i = 0; i <= queued; ++i) {
        const int fd = open((busy + "/" + std::to_string(i)).c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        close(fd);
    }
    const std::string gone = dir / "gone";
    ASSERT_EQ(mkdir(gone.c_str(), 0700), 0);
    const int goneHandle = Watch(gone);
    ASSERT_EQ(rmdir(gone.c_str()), 0);  // its deletion is lost in the overflow
    // Room for four events shows that each of the three registrations gives exactly one.
    struct kevent events[4];
    timespec t{1, 0};
    const int n = kevent(kq, nullptr, 0, events, 4, &t);
    ASSERT_EQ(n, 3);
    std::map<uintptr_t, uint32_t> seen;
    for (int i = 0; i < n; ++i) seen[events[i].ident] = events[i].fflags;
    // The overflow marks every registration written and lost; gone's path no longer stats, so only
    // it also gets NOTE_DELETE.
    EXPECT_EQ(seen, (std::map<uintptr_t, uint32_t>{{uintptr_t(busyHandle), NOTE_WRITE | NOTE_LOST},
                                                   {uintptr_t(quietHandle), NOTE_WRITE | NOTE_LOST},
                                                   {uintptr_t(goneHandle), NOTE_WRITE | NOTE_DELETE | NOTE_LOST}}));
    // Which names changed is not known after the overflow: the folders are read whole.
    EXPECT_EQ(TakeNames(kq, busyHandle), std::vector<std::string>{"lost"});
    EXPECT_EQ(TakeNames(kq, quietHandle), std::vector<std::string>{"lost"});
}

}  // namespace
