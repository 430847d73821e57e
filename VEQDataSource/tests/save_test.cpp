// Saving mailbox jobs into files against the simulated controller: file
// layout, bytes, progress events, refusals, cancellation and failures.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <iterator>
#include <memory>
#include <mutex>

#include "MailboxTestSupport.h"
#include "ZeltoServerMailBox.h"

using mailboxtest::ExpectedContent;
using mailboxtest::Request;
using mailboxtest::SaveEvent;
using mailboxtest::SaveEventRecorder;
using mailboxtest::SmallJob;
using veqtest::FileExists;
using veqtest::ReadFile;
using Kind = MailBox::JobSaveEvent::Kind;

namespace {

// The whole message every failed event carries when the controller's transfer fails, the
// connection drops, a cancel ends a save, or the job has left the list; the tests compare the full
// text.
const char kUnexpected[] = "Error... Unexpected error from the Zelto server.";
// Hint that follows the system's error text when the target file cannot be opened, as
// AFileThatCannotBeOpenedEndsInTheFailedEvent checks.
const char kFolderAccess[] = "Please check this folder can be accessed and that you have read/write access.";
// 1024 * 1024 bytes; used for page padding and for the per-chunk percent arithmetic in
// AWholeFileReportsProgressPerChunk.
const uint64_t kMiB = 1048576;

// Holds both workers of a server's pool until released, so that what is
// queued after them waits.
class PoolBlocker {
public:
    // The state lives in shared ownership: the blocked tasks still touch it
    // after the blocker on the test's stack has gone.
    explicit PoolBlocker(ZeltoServer& server) : m_state(std::make_shared<State>()) {
        // Two tasks, one for each worker the class comment counts; each keeps its worker busy
        // until Release.
        for (int i = 0; i < 2; ++i) {
            // Each task captures its own copy of the shared pointer, so State stays alive for it
            // even after the blocker is destroyed.
            std::shared_ptr<State> state = m_state;
            server.GetPool().schedule([state] {
                std::unique_lock<std::mutex> lock(state->mutex);
                ++state->started;
                // Wakes the constructor, which waits until both tasks have counted themselves in.
                state->changed.notify_all();
                // The predicate covers spurious wakeups and the case where released was already
                // set before this wait began.
                state->changed.wait(lock, [&state] { return state->released; });
            });
        }
        // The constructor returns only once both tasks are running, so any save scheduled after it
        // must queue behind them instead of finding a free worker.
        std::unique_lock<std::mutex> lock(m_state->mutex);
        m_state->changed.wait(lock, [this] { return m_state->started == 2; });
    }
    // Releasing in the destructor frees the workers when the scope ends, including when an ASSERT
    // leaves the test early.
    ~PoolBlocker() { Release(); }
    // May be called more than once; a later call only sets the flag again and notifies.
    void Release() {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->released = true;
        m_state->changed.notify_all();
    }

private:
    // Shared between the constructor and the two pool tasks; the mutex guards both counters.
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        // Counts the tasks that have taken a worker; the constructor waits for 2.
        int started = 0;
        bool released = false;
    };
    std::shared_ptr<State> m_state;
};

// Fixture on AccountingMailboxTest, which supplies Open, Sim and m_server as used below; it adds a
// fresh temporary folder per test.
class SaveTest : public mailboxtest::AccountingMailboxTest {
protected:
    // Joins a file name onto the temporary folder; every test builds its target paths this way.
    std::string Path(const std::string& name) const { return m_folder / name; }

    veqtest::TempDir m_folder;
};

}  // namespace

TEST_F(SaveTest, AMultiPageJpegJobIsSavedPageByPage) {
    // Job 5 with three pages, offering JPEG and PDF, in the Accounting mailbox, as the page loop
    // and the request below read these arguments.
    const zeltosim::JobOptions job = SmallJob(5, 3, {"JPEG", "PDF"}, "Accounting");
    std::shared_ptr<ZeltoServerMailBox> mailbox = Open({job});
    ASSERT_TRUE(mailbox);
    SaveEventRecorder events(*mailbox);
    // Page 0 asks for the whole job; OnePageOrOneAskedPageGoesToTheGivenPath asks for a single
    // page by number.
    VEQTypes::ScanRetriveAttribute request = Request(VEQTypes::JPEG, 0, 5);

    // Even under SAVE_DOCUMENTS_WHOLE, a multi-page JPEG job is written one file per page; false
    // makes the call synchronous, so files and events can be checked as soon as it returns.
    ASSERT_TRUE(mailbox->SaveScanedJobToPathFromMailBox(Path("Scan.jpg"), request, false,
                                                        MailBox::SAVE_DOCUMENTS_WHOLE));
    for (int page = 1; page <= 3; ++page) {
        // The page number goes before the extension: Scan.jpg becomes Scan1.jpg, Scan2.jpg and
        // Scan3.jpg.
        const std::string file = Path("Scan" + std::to_string(page) + ".jpg");
        EXPECT_EQ(ReadFile(file), ExpectedContent(job, zeltosim::ContentFormat::JPEG, page)) << file;
    }
    // The name that was given is only a pattern here and is never written itself.
    EXPECT_FALSE(FileExists(Path("Scan.jpg")));
    // One STARTED, one PROGRESS per page, one more PROGRESS at the end, then COMPLETED: six events
    // in all.
    EXPECT_EQ(events.Kinds(), (std::vector<int>{Kind::STARTED, Kind::PROGRESS, Kind::PROGRESS,
                                                Kind::PROGRESS, Kind::PROGRESS, Kind::COMPLETED}));
    // Page percents are page * 100 / 3 truncated: 1 gives 33, 2 gives 66, 3 gives 100; the closing
    // PROGRESS and COMPLETED also carry 100.
    EXPECT_EQ(events.Percents(), (std::vector<int>{0, 33, 66, 100, 100, 100}));
    // Every event carries the job id, the simulator's loopback address and, on success, an empty
    // message.
    for (const auto& e : events.Events()) {
        EXPECT_EQ(e.jobId, 5);
        EXPECT_EQ(e.address, "127.0.0.1");
        EXPECT_TRUE(e.message.empty());
    }
}

// An asynchronous save must produce the same event sequence as the synchronous one, only emitted
// from the pool.
TEST_F(SaveTest, AnAsynchronousSaveReportsTheSameEventsFromThePool) {
    const zeltosim::JobOptions job = SmallJob(5, 3, {"JPEG"}, "Accounting");
    std::shared_ptr<ZeltoServerMailBox> mailbox = Open({job});
    ASSERT_TRUE(mailbox);
    SaveEventRecorder events(*mailbox);
    VEQTypes::ScanRetriveAttribute request = Request(VEQTypes::JPEG, 0, 5);

    // true queues the save, and the call returns right away; here true means the save was
    // accepted, not finished.
    ASSERT_TRUE(mailbox->SaveScanedJobToPathFromMailBox(Path("Scan.jpg"), request, true,
                                                        MailBox::SAVE_PAGE_PER_FILE));
    // Blocks until the queued save's end event arrives, since the files only exist after that
    // point.
    ASSERT_TRUE(events.WaitForEnd());
    EXPECT_EQ(events.LastKind(), Kind::COMPLETED);
    EXPECT_EQ(events.Percents(), (std::vector<int>{0, 33, 66, 100, 100, 100}));
    EXPECT_EQ(ReadFile(Path("Scan2.jpg")), ExpectedContent(job, zeltosim::ContentFormat::JPEG, 2));
}

TEST_F(SaveTest, AMultiPagePdfIsSavedWholeOrPageByPageByPolicy) {
    // A three-page job offering PDF and TIFF; unlike JPEG, a PDF request follows the save policy.
    const zeltosim::JobOptions job = SmallJob(7, 3, {"PDF", "TIFF"}, "Accounting");
    std::shared_ptr<ZeltoServerMailBox> mailbox = Open({job});
    ASSERT_TRUE(mailbox);
    VEQTypes::ScanRetriveAttribute request = Request(VEQTypes::PDF, 0, 7);

    ASSERT_TRUE(mailbox->SaveScanedJobToPathFromMailBox(Path("Whole.pdf"), request, false,
                                                        MailBox::SAVE_DOCUMENTS_WHOLE));
    // Page 0 of the expected content is the whole document, matching the whole-job request.
    EXPECT_EQ(ReadFile(Path("Whole.pdf")), ExpectedContent(job, zeltosim::ContentFormat::PDF, 0));
    // SAVE_DOCUMENTS_WHOLE writes exactly the given name and never a numbered file.
    EXPECT_FALSE(FileExists(Path("Whole1.pdf")));

    // The same request with SAVE_PAGE_PER_FILE splits the PDF into Paged1.pdf to Paged3.pdf, and
    // the given name stays unused.
    ASSERT_TRUE(mailbox->SaveScanedJobToPathFromMailBox(Path("Paged.pdf"), request, false,
                                                        MailBox::SAVE_PAGE_PER_FILE));
    for (int page = 1; page <= 3; ++page) {
        EXPECT_EQ(ReadFile(Path("Paged" + std::to_string(page) + ".pdf")),
                  ExpectedContent(job, zeltosim::ContentFormat::PDF, page))
            << page;
    }
    EXPECT_FALSE(FileExists(Path("Paged.pdf")));
}

TEST_F(SaveTest, AWholeFileReportsProgressPerChunk) {
    zeltosim::JobOptions job = SmallJob(8, 1, {"PDF"}, "Accounting");
    // 2.5 MiB of padding makes the single page span several chunks, so the whole-file save emits
    // several transfer percents.
    job.paddingBytesPerPage = 2 * kMiB + kMiB / 2;
    std::shared_ptr<ZeltoServerMailBox> mailbox = Open({job});
    ASSERT_TRUE(mailbox);
    SaveEventRecorder events(*mailbox);
    VEQTypes::ScanRetriveAttribute request = Request(VEQTypes::PDF, 0, 8);

    ASSERT_TRUE(mailbox->SaveScanedJobToPathFromMailBox(Path("Big.pdf"), request, false,
                                                        MailBox::SAVE_DOCUMENTS_WHOLE));
    const std::string expected = ExpectedContent(job, zeltosim::ContentFormat::PDF, 0);
    EXPECT_EQ(ReadFile(Path("Big.pdf")), expected);
    // Percent after the first and second MiB have been written, computed from the real file size;
    // for a size a little over 2.5 MiB these come to 39 and 79, since 104857600 / 2.6e6 and
    // 209715200 / 2.6e6 both fall just under 40 and 80.
    const int first = static_cast<int>(100 * kMiB / expected.size());
    const int second = static_cast<int>(200 * kMiB / expected.size());
    // Seven events: STARTED, five PROGRESS events (one before any bytes, three per chunk, one
    // closing), then COMPLETED.
    EXPECT_EQ(events.Kinds(), (std::vector<int>{Kind::STARTED, Kind::PROGRESS, Kind::PROGRESS,
                                                Kind::PROGRESS, Kind::PROGRESS, Kind::PROGRESS,
                                                Kind::COMPLETED}));
    // 0 for STARTED, 0 before the first chunk, then the two chunk percents, 100 after the last
    // partial chunk, then 100 twice more for the closing progress and COMPLETED.
    EXPECT_EQ(events.Percents(), (std::vector<int>{0, 0, first, second, 100, 100, 100}));
}

TEST_F(SaveTest, OnePageOrOneAskedPageGoesToTheGivenPath) {
    const zeltosim::JobOptions single = SmallJob(9, 1, {"JPEG", "PDF"}, "Accounting");
    const zeltosim::JobOptions multi = SmallJob(10, 3, {"TIFF"}, "Accounting");
    std::shared_ptr<ZeltoServerMailBox> mailbox = Open({single, multi});
    ASSERT_TRUE(mailbox);
    // A one-page job goes to the given name, unnumbered, under either policy.
    for (MailBox::JobSavePolicy policy : {MailBox::SAVE_DOCUMENTS_WHOLE, MailBox::SAVE_PAGE_PER_FILE}) {
        VEQTypes::ScanRetriveAttribute jpeg = Request(VEQTypes::JPEG, 0, 9);
        // The policy's number goes into the file name, so the two iterations write different
        // files.
        const std::string path = Path("One" + std::to_string(policy) + ".jpg");
        ASSERT_TRUE(mailbox->SaveScanedJobToPathFromMailBox(path, jpeg, false, policy));
        // The job has a single page, so the file holds page 1's content.
        EXPECT_EQ(ReadFile(path), ExpectedContent(single, zeltosim::ContentFormat::JPEG, 1));
    }

    // Clears the recorded calls so the argument checks below see only this one-page save.
    Sim().ClearCalls();
    // Page 2 of the three-page TIFF job 10: a single asked page.
    VEQTypes::ScanRetriveAttribute second = Request(VEQTypes::TIFF, 2, 10);
    ASSERT_TRUE(mailbox->SaveScanedJobToPathFromMailBox(Path("P.tif"), second, false,
                                                        MailBox::SAVE_PAGE_PER_FILE));
    EXPECT_EQ(ReadFile(Path("P.tif")), ExpectedContent(multi, zeltosim::ContentFormat::TIFF, 2));
    // A single asked page is not numbered, even under SAVE_PAGE_PER_FILE.
    EXPECT_FALSE(FileExists(Path("P2.tif")));
    const auto calls = Sim().Calls("SCAN_getDataInMailbox");
    ASSERT_FALSE(calls.empty());
    // Every data call of this transfer, however many there are, must name page 2, TIFF and the
    // CALLER destination.
    for (const auto& call : calls) {
        EXPECT_EQ(call.Argument("DEST_PAGE:1"), "2");
        EXPECT_EQ(call.Argument("DEST_FORMAT:1"), "TIFF");
        EXPECT_EQ(call.Argument("DEST:1"), "CALLER");
    }
}

TEST_F(SaveTest, RefusedSavesReturnFalseWithoutEventsOrTransfer) {
    std::shared_ptr<ZeltoServerMailBox> mailbox = Open({SmallJob(12, 2, {"PDF", "JPEG"}, "Accounting")});
    ASSERT_TRUE(mailbox);
    const std::string regularFile = Path("plain.txt");
    // A regular file where one case expects a folder; its content is checked at the end to prove
    // the refused save never touched it.
    veqtest::WriteFile(regularFile, "x");
    struct Case {
        const char* name;
        std::string path;
        VEQTypes::ScanRetriveAttribute request;
    };
    // Each case is invalid for exactly one reason: the folder part is a file, missing or absent,
    // the page is negative, the format is not among the job's, or the job id is not listed.
    const Case cases[] = {
        {"folder is a regular file", regularFile + "/Scan.pdf", Request(VEQTypes::PDF, 0, 12)},
        {"folder missing", Path("missing") + "/Scan.pdf", Request(VEQTypes::PDF, 0, 12)},
        {"no folder", "Scan.pdf", Request(VEQTypes::PDF, 0, 12)},
        {"negative page", Path("Scan.pdf"), Request(VEQTypes::PDF, -1, 12)},
        {"format not offered", Path("Scan.tif"), Request(VEQTypes::TIFF, 0, 12)},
        {"BMP is never offered", Path("Scan.bmp"), Request(VEQTypes::BMP, 1, 12)},
        {"job not listed", Path("Scan.pdf"), Request(VEQTypes::PDF, 0, 99)},
    };
    SaveEventRecorder events(*mailbox);
    Sim().ClearCalls();
    for (const Case& c : cases) {
        // Each case is tried both synchronously and asynchronously; the asynchronous call must
        // refuse before queuing anything, and so also returns false.
        for (bool asynchronous : {false, true}) {
            VEQTypes::ScanRetriveAttribute request = c.request;
            EXPECT_FALSE(mailbox->SaveScanedJobToPathFromMailBox(c.path, request, asynchronous,
                                                                 MailBox::SAVE_DOCUMENTS_WHOLE))
                << c.name << (asynchronous ? " (asynchronous)" : "");
        }
    }
    // Waits on the pool before the checks, so a refused save that had been queued anyway would
    // show up below as events or calls.
    m_server->GetPool().wait(0);
    EXPECT_TRUE(events.Events().empty());
    // No refusal may reach the controller for data.
    EXPECT_EQ(Sim().CallCount("SCAN_getDataInMailbox"), 0u);
    EXPECT_EQ(ReadFile(regularFile), "x");
}

// The save runs as an ordinary user (the super-user writes whatever the
// permission bits say), in a folder it may read and search but not write.
// In this process: the simulator's threads run here.
TEST_F(SaveTest, AFolderWithoutWriteAccessIsRefused) {
    // Job 12 with a single PDF page; only the folder's permissions differ from a successful save.
    std::shared_ptr<ZeltoServerMailBox> mailbox = Open({SmallJob(12, 1, {"PDF"}, "Accounting")});
    ASSERT_TRUE(mailbox);
    const std::string folder = Path("locked");
    // Made with 0755 so it can be handed over first; 0555 then takes away write for everyone while
    // keeping read and search.
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    veqtest::GiveToUnprivilegedUser(folder);
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    Sim().ClearCalls();
    SaveEventRecorder events(*mailbox);
    VEQTypes::ScanRetriveAttribute request = Request(VEQTypes::PDF, 0, 12);
    // The lambda's int reports back from the unprivileged call: 2 means the setup is wrong, 1
    // means the save succeeded, 0 means it was refused as required.
    const int outcome = veqtest::CallAsUnprivileged([&] {
        // Without read and search access a refusal would prove nothing about write access, so that
        // case is reported separately.
        if (access(folder.c_str(), R_OK | X_OK) != 0) return 2;
        return mailbox->SaveScanedJobToPathFromMailBox(folder + "/Scan.pdf", request, false,
                                                       MailBox::SAVE_DOCUMENTS_WHOLE) ? 1 : 0;
    });
    // Write access is given back right after the call, before any expectation can end the test.
    chmod(folder.c_str(), 0755);
    EXPECT_EQ(outcome, 0) << "2: the folder cannot be read, 1: saved";
    EXPECT_TRUE(events.Events().empty());
    EXPECT_EQ(Sim().CallCount("SCAN_getDataInMailbox"), 0u);
    // The refused save left nothing in the folder, not even a temporary file.
    EXPECT_TRUE(veqtest::FolderEntries(folder).empty());
}

TEST_F(SaveTest, AFullDiskEndsInTheFailedEventAndKeepsTheOldFile) {
    // A 256 KiB file system; the test is skipped where none can be mounted.
    veqtest::SmallDisk disk(256 * 1024);
    if (!disk.Mounted()) GTEST_SKIP() << "a small file system cannot be mounted here";
    zeltosim::JobOptions job = SmallJob(13, 1, {"PDF"}, "Accounting");
    // 2 MiB of padding far exceeds the 256 KiB disk, so writing fails partway through.
    job.paddingBytesPerPage = 2 * kMiB;
    std::shared_ptr<ZeltoServerMailBox> mailbox = Open({job});
    ASSERT_TRUE(mailbox);
    // An older file under the final name, which the failed save must leave intact.
    veqtest::WriteFile(disk / "Full.pdf", "old scan");
    SaveEventRecorder events(*mailbox);
    VEQTypes::ScanRetriveAttribute request = Request(VEQTypes::PDF, 0, 13);
    EXPECT_FALSE(mailbox->SaveScanedJobToPathFromMailBox(disk / "Full.pdf", request, false,
                                                         MailBox::SAVE_DOCUMENTS_WHOLE));
    ASSERT_FALSE(events.Events().empty());
    EXPECT_EQ(events.LastKind(), Kind::FAILED);
    // A whole-file save's message names the folder and ends there, with no page clause.
    EXPECT_EQ(events.Events().back().message,
              wxString::Format("The job could not be saved: the disk is full, in the folder %s.", disk.Path()));
    // No COMPLETED event at all, not even before the FAILED one.
    for (const auto& e : events.Events()) EXPECT_NE(e.kind, Kind::COMPLETED);
    EXPECT_EQ(ReadFile(disk / "Full.pdf"), "old scan");
    // Only the old file is left: no partly written file stays on the disk.
    EXPECT_EQ(veqtest::FolderEntries(disk.Path()), std::vector<std::string>{"Full.pdf"});
}

TEST_F(SaveTest, ALinkPlantedAtTheFileNameIsReplacedAndItsTargetLeftAlone) {
    std::shared_ptr<ZeltoServerMailBox> mailbox = Open({SmallJob(13, 1, {"PDF"}, "Accounting")});
    ASSERT_TRUE(mailbox);
    veqtest::TempDir elsewhere;
    veqtest::WriteFile(elsewhere / "victim", "precious");
    // The target name is a symbolic link to a file in another folder.
    ASSERT_EQ(symlink((elsewhere / "victim").c_str(), Path("Scan.pdf").c_str()), 0);
    VEQTypes::ScanRetriveAttribute request = Request(VEQTypes::PDF, 0, 13);
    EXPECT_TRUE(mailbox->SaveScanedJobToPathFromMailBox(Path("Scan.pdf"), request, false,
                                                        MailBox::SAVE_DOCUMENTS_WHOLE));
    // The link's target keeps its content, so the save did not write through the link.
    EXPECT_EQ(ReadFile(elsewhere / "victim"), "precious");
    struct stat info;
    // lstat examines the name itself, not what it points to; a regular file there means the link
    // was replaced rather than followed.
    ASSERT_EQ(lstat(Path("Scan.pdf").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(ReadFile(Path("Scan.pdf")),
              ExpectedContent(SmallJob(13, 1, {"PDF"}, "Accounting"), zeltosim::ContentFormat::PDF, 0));
}

// Transfers that end before the last byte: the final name keeps the file it
// had, and no part of the new one is left in the folder.
TEST_F(SaveTest, ATransferThatEndsEarlyKeepsTheOldFileAndLeavesNoOther) {
    // Three ways a transfer can end before its last byte, each run against its own job id.
    enum Fault { kFailTransfer, kDropTransfer, kCancel };
    const struct {
        const char* what;
        Fault fault;
        int jobId;
    } cases[] = {
        {"a failing transfer", kFailTransfer, 30},
        {"a dropped connection", kDropTransfer, 31},
        {"a cancel", kCancel, 32},
    };
    // All three jobs sit in one mailbox, each padded to 3 MiB so the fault falls in the middle of
    // the transfer.
    std::vector<zeltosim::JobOptions> jobs;
    for (const auto& c : cases) {
        jobs.push_back(SmallJob(c.jobId, 1, {"PDF"}, "Accounting"));
        jobs.back().paddingBytesPerPage = 3 * kMiB;
    }
    std::shared_ptr<ZeltoServerMailBox> mailbox = Open(jobs);
    ASSERT_TRUE(mailbox);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh folder per case, each with its own old file.
        veqtest::TempDir folder;
        veqtest::WriteFile(folder / "Scan.pdf", "old scan");
        SaveEventRecorder events(*mailbox);
        // scoped_connection disconnects at the end of each iteration, so the canceller cannot fire
        // during a later case.
        boost::signals2::scoped_connection canceller;
        // The second argument counts the job's data calls from 0, as the comments at the later
        // uses say; 1 fails the second call, after one chunk has arrived.
        if (c.fault == kFailTransfer) Sim().FailTransfer(c.jobId, 1);
        if (c.fault == kDropTransfer) Sim().DropDuringTransfer(c.jobId, 1);
        if (c.fault == kCancel) {
            // Cancels on the first PROGRESS event above 0 percent, that is, once the first chunk
            // is on disk.
            canceller = mailbox->m_jobSaveSignal.connect([&](MailBox::JobSaveEvent e) {
                if (e.m_eventKind == Kind::PROGRESS && e.m_percent > 0) mailbox->CancelCurrentSaveJobOperation();
            });
        }
        VEQTypes::ScanRetriveAttribute request = Request(VEQTypes::PDF, 0, c.jobId);
        EXPECT_FALSE(mailbox->SaveScanedJobToPathFromMailBox(folder / "Scan.pdf", request, false,
                                                             MailBox::SAVE_DOCUMENTS_WHOLE));
        EXPECT_EQ(events.LastKind(), Kind::FAILED);
        EXPECT_EQ(ReadFile(folder / "Scan.pdf"), "old scan");
        // The folder holds only the old name: no temporary part is left behind.
        EXPECT_EQ(veqtest::FolderEntries(folder.Path()), std::vector<std::string>{"Scan.pdf"});
        // A dropped connection leaves the server disconnected, so it is logged in again and the
        // mailbox rebuilt before the next case.
        if (c.fault == kDropTransfer) {
            ASSERT_TRUE(veqtest::WaitFor([&] { return m_server->GetServerStatus() == VEQTypes::DISCONNECTED; }));
            ASSERT_TRUE(m_server->Connect("guest", "", false));
            mailbox = std::make_shared<ZeltoServerMailBox>(m_server.get(), "Accounting", "1234");
        }
    }
}

TEST_F(SaveTest, AClaimedPageCountBeyondTheJobsPagesMakesNoExtraFiles) {
    zeltosim::JobOptions job = SmallJob(33, 2, {"JPEG"}, "Accounting");
    // The job claims 3000 pages but has only 2.
    job.attributes = {{"N_PAGES", "3000"}};
    std::shared_ptr<ZeltoServerMailBox> mailbox = Open({job});
    ASSERT_TRUE(mailbox);
    SaveEventRecorder events(*mailbox);
    VEQTypes::ScanRetriveAttribute request = Request(VEQTypes::JPEG, 0, 33);
    EXPECT_TRUE(mailbox->SaveScanedJobToPathFromMailBox(Path("P.jpg"), request, false,
                                                        MailBox::SAVE_PAGE_PER_FILE));
    // FolderEntries lists names in sorted order; only the two real pages became files.
    EXPECT_EQ(veqtest::FolderEntries(m_folder.Path()), (std::vector<std::string>{"P1.jpg", "P2.jpg"}));
    EXPECT_EQ(ReadFile(Path("P2.jpg")), ExpectedContent(job, zeltosim::ContentFormat::JPEG, 2));
    EXPECT_EQ(events.LastKind(), Kind::COMPLETED);
}

TEST_F(SaveTest, AFileThatCannotBeOpenedEndsInTheFailedEvent) {
    std::shared_ptr<ZeltoServerMailBox> mailbox = Open({SmallJob(13, 1, {"PDF"}, "Accounting")});
    ASSERT_TRUE(mailbox);
    // With a folder already at the target name, the file cannot be opened.
    ASSERT_EQ(mkdir(Path("Taken.pdf").c_str(), 0755), 0);  // a folder where the file should go
    SaveEventRecorder events(*mailbox);
    VEQTypes::ScanRetriveAttribute request = Request(VEQTypes::PDF, 0, 13);
    EXPECT_FALSE(mailbox->SaveScanedJobToPathFromMailBox(Path("Taken.pdf"), request, false,
                                                         MailBox::SAVE_DOCUMENTS_WHOLE));
    // STARTED, then FAILED, with no PROGRESS, because no byte was written.
    EXPECT_EQ(events.Kinds(), (std::vector<int>{Kind::STARTED, Kind::FAILED}));
    // The message names the folder, puts the system's error text in parentheses, and then adds the
    // access hint.
    EXPECT_EQ(events.Events().back().message,
              wxString::Format("The job could not be saved in the folder %s (Is a directory). %s", m_folder.Path(),
                               kFolderAccess));
}

// A job saved page by page into a disk that fills up says that the disk is
// full, where, and which pages it left; the pages after are not asked for.
TEST_F(SaveTest, APageByPageSaveIntoAFullDiskSaysSoAndWhichPagesItLeft) {
    veqtest::SmallDisk disk(256 * 1024);
    if (!disk.Mounted()) GTEST_SKIP() << "a small file system cannot be mounted here";
    zeltosim::JobOptions job = SmallJob(24, 5, {"JPEG"}, "Accounting");
    // 100 KiB per page over five pages is more than the 256 KiB disk holds, so some pages fit but
    // not all.
    job.paddingBytesPerPage = 100 * 1024;
    std::shared_ptr<ZeltoServerMailBox> mailbox = Open({job});
    ASSERT_TRUE(mailbox);
    SaveEventRecorder events(*mailbox);
    VEQTypes::ScanRetriveAttribute request = Request(VEQTypes::JPEG, 0, 24);
    EXPECT_FALSE(mailbox->SaveScanedJobToPathFromMailBox(disk / "Scan.jpg", request, false,
                                                         MailBox::SAVE_PAGE_PER_FILE));
    const std::vector<std::string> left = veqtest::FolderEntries(disk.Path());
    ASSERT_FALSE(left.empty());
    // At least one page was saved, and fewer than five.
    ASSERT_LT(left.size(), 5u);
    // The number of pages saved is read from the files left, so the expected message does not
    // depend on how much the file system fits.
    const int saved = static_cast<int>(left.size());
    // The files left are exactly pages 1 to saved, each complete; the page that failed left no
    // partial file.
    for (int page = 1; page <= saved; ++page) {
        EXPECT_EQ(ReadFile(disk / ("Scan" + std::to_string(page) + ".jpg")),
                  ExpectedContent(job, zeltosim::ContentFormat::JPEG, page));
    }
    ASSERT_EQ(events.LastKind(), Kind::FAILED);
    // Singular for one page; with two saved the text reads "Only pages 1 to 2 of 5 were saved."
    const wxString pages = saved == 1 ? wxString("Only page 1 of 5 was saved.")
                                      : wxString::Format("Only pages 1 to %d of 5 were saved.", saved);
    EXPECT_EQ(events.Events().back().message,
              wxString::Format("The job could not be saved: the disk is full, in the folder %s. %s", disk.Path(),
                               pages));
}

// The controller's failure of a later page keeps the controller's message,
// with the pages saved before it.
TEST_F(SaveTest, AControllerFailingALaterPageIsToldWithThePagesSaved) {
    std::shared_ptr<ZeltoServerMailBox> mailbox = Open({SmallJob(25, 3, {"JPEG"}, "Accounting")});
    ASSERT_TRUE(mailbox);
    SaveEventRecorder events(*mailbox);
    // Counting data calls from 0, call 2 is page 2's data call.
    Sim().FailTransfer(25, 2);  // page 1 takes a call for its data and one for its end
    VEQTypes::ScanRetriveAttribute request = Request(VEQTypes::JPEG, 0, 25);
    EXPECT_FALSE(mailbox->SaveScanedJobToPathFromMailBox(Path("F.jpg"), request, false,
                                                         MailBox::SAVE_PAGE_PER_FILE));
    ASSERT_EQ(events.LastKind(), Kind::FAILED);
    // The controller's message is kept as is, with the page clause for the one page already saved.
    EXPECT_EQ(events.Events().back().message, std::string(kUnexpected) + " Only page 1 of 3 was saved.");
    EXPECT_EQ(veqtest::FolderEntries(m_folder.Path()), std::vector<std::string>{"F1.jpg"});
}

TEST_F(SaveTest, ACancelMidTransferLeavesNoFileAndFails) {
    zeltosim::JobOptions job = SmallJob(14, 1, {"PDF"}, "Accounting");
    // 3 MiB, so the whole file takes several chunks and a cancel lands mid-transfer.
    job.paddingBytesPerPage = 3 * kMiB;
    std::shared_ptr<ZeltoServerMailBox> mailbox = Open({job});
    ASSERT_TRUE(mailbox);
    SaveEventRecorder events(*mailbox);
    // Cancels as soon as the first chunk is on disk.
    boost::signals2::connection canceller = mailbox->m_jobSaveSignal.connect([&](MailBox::JobSaveEvent e) {
        // Cancelling from inside the event handler runs on the saving thread, between two chunks.
        if (e.m_eventKind == Kind::PROGRESS && e.m_percent > 0) mailbox->CancelCurrentSaveJobOperation();
    });
    VEQTypes::ScanRetriveAttribute request = Request(VEQTypes::PDF, 0, 14);
    EXPECT_FALSE(mailbox->SaveScanedJobToPathFromMailBox(Path("Cut.pdf"), request, false,
                                                         MailBox::SAVE_DOCUMENTS_WHOLE));
    EXPECT_EQ(events.LastKind(), Kind::FAILED);
    // A cancel is reported with the same unexpected-error text as a controller failure.
    EXPECT_EQ(events.Events().back().message, kUnexpected);
    // Neither the final name nor a temporary part remains.
    EXPECT_TRUE(veqtest::FolderEntries(m_folder.Path()).empty());

    // The next save clears the flag and runs to its end.
    canceller.disconnect();
    // The handler is disconnected first, so it cannot cancel this second save as well.
    EXPECT_TRUE(mailbox->SaveScanedJobToPathFromMailBox(Path("Full.pdf"), request, false,
                                                        MailBox::SAVE_DOCUMENTS_WHOLE));
}

TEST_F(SaveTest, ACancelBetweenPagesStopsThePageRoute) {
    std::shared_ptr<ZeltoServerMailBox> mailbox = Open({SmallJob(15, 3, {"JPEG"}, "Accounting")});
    ASSERT_TRUE(mailbox);
    SaveEventRecorder events(*mailbox);
    // This connection is not kept; it lives as long as the mailbox, to the end of the test.
    mailbox->m_jobSaveSignal.connect([&](MailBox::JobSaveEvent e) {
        // 33 percent is page 1's progress event, so the cancel falls between page 1 and page 2.
        if (e.m_eventKind == Kind::PROGRESS && e.m_percent == 33) mailbox->CancelCurrentSaveJobOperation();
    });
    VEQTypes::ScanRetriveAttribute request = Request(VEQTypes::JPEG, 0, 15);
    EXPECT_FALSE(mailbox->SaveScanedJobToPathFromMailBox(Path("S.jpg"), request, false,
                                                         MailBox::SAVE_PAGE_PER_FILE));
    // After the cancel, no further PROGRESS: the route ends with FAILED.
    EXPECT_EQ(events.Kinds(), (std::vector<int>{Kind::STARTED, Kind::PROGRESS, Kind::FAILED}));
    // FAILED carries the last percent reached, 33.
    EXPECT_EQ(events.Percents(), (std::vector<int>{0, 33, 33}));
    // A page already saved is kept; only pages not yet saved are skipped.
    EXPECT_TRUE(FileExists(Path("S1.jpg")));
    EXPECT_FALSE(FileExists(Path("S2.jpg")));
}

// A cancel covers the saves asked for before it, queued or running, and none
// asked for after it; a cancelled save's events say so, and it leaves no file.
TEST_F(SaveTest, ACancelCoversTheSavesAskedForBeforeItAndNoLaterOne) {
    std::shared_ptr<ZeltoServerMailBox> mailbox = Open({SmallJob(16, 1, {"PDF"}, "Accounting")});
    ASSERT_TRUE(mailbox);
    SaveEventRecorder events(*mailbox);
    VEQTypes::ScanRetriveAttribute request = Request(VEQTypes::PDF, 0, 16);
    Sim().ClearCalls();
    {
        // The blocker holds both workers, so the first asynchronous save is still queued when the
        // cancel comes.
        PoolBlocker blocker(*m_server);
        ASSERT_TRUE(mailbox->SaveScanedJobToPathFromMailBox(Path("Cancelled.pdf"), request, true,
                                                            MailBox::SAVE_DOCUMENTS_WHOLE));
        // The cancel falls between the two requests: it covers Cancelled.pdf and not Later.pdf.
        mailbox->CancelCurrentSaveJobOperation();
        ASSERT_TRUE(mailbox->SaveScanedJobToPathFromMailBox(Path("Later.pdf"), request, true,
                                                            MailBox::SAVE_DOCUMENTS_WHOLE));
    }
    // The blocker is gone and both saves run; this waits for two end events, one per save.
    ASSERT_TRUE(veqtest::WaitFor([&] {
        int ends = 0;
        for (const SaveEvent& e : events.Events())
            ends += e.kind == Kind::COMPLETED || e.kind == Kind::FAILED;
        return ends == 2;
    }));
    // The pool runs both saves at once, so their events interleave; the
    // cancelled flag tells whose each one is (both saves are of one job).
    std::vector<int> cancelledKinds, laterKinds;
    // The cancelled flag separates the two saves' events.
    for (const SaveEvent& e : events.Events()) (e.cancelled ? cancelledKinds : laterKinds).push_back(e.kind);
    // The cancelled save reports only FAILED; it never emitted STARTED.
    EXPECT_EQ(cancelledKinds, std::vector<int>{Kind::FAILED});
    ASSERT_FALSE(laterKinds.empty());
    EXPECT_EQ(laterKinds.front(), Kind::STARTED);
    EXPECT_EQ(laterKinds.back(), Kind::COMPLETED);
    // Only the later save's file exists.
    EXPECT_EQ(veqtest::FolderEntries(m_folder.Path()), std::vector<std::string>{"Later.pdf"});

    // The cancelled save asked the controller for nothing: both made the calls of one.
    const size_t callsOfBoth = Sim().CallCount("SCAN_getDataInMailbox");
    Sim().ClearCalls();
    EXPECT_TRUE(mailbox->SaveScanedJobToPathFromMailBox(Path("Alone.pdf"), request, false,
                                                        MailBox::SAVE_DOCUMENTS_WHOLE));
    // A lone save makes as many data calls as both saves did together, so the cancelled save made
    // none.
    EXPECT_EQ(callsOfBoth, Sim().CallCount("SCAN_getDataInMailbox"));
}

// One cancel covers every save queued before it, the earlier ones as well
// as the newest: none of them asks for data or leaves a file.
TEST_F(SaveTest, ACancelCoversEverySaveQueuedBeforeIt) {
    std::shared_ptr<ZeltoServerMailBox> mailbox = Open({SmallJob(20, 1, {"PDF"}, "Accounting")});
    ASSERT_TRUE(mailbox);
    SaveEventRecorder events(*mailbox);
    VEQTypes::ScanRetriveAttribute request = Request(VEQTypes::PDF, 0, 20);
    Sim().ClearCalls();
    {
        // Both saves are queued behind the blocked workers before the single cancel.
        PoolBlocker blocker(*m_server);
        for (const char* name : {"First.pdf", "Second.pdf"}) {
            ASSERT_TRUE(mailbox->SaveScanedJobToPathFromMailBox(Path(name), request, true,
                                                                MailBox::SAVE_DOCUMENTS_WHOLE));
        }
        // One cancel after both requests must cover both queued saves, not just the newest.
        mailbox->CancelCurrentSaveJobOperation();
    }
    ASSERT_TRUE(veqtest::WaitFor([&] {
        int ends = 0;
        for (const SaveEvent& e : events.Events()) ends += e.kind == Kind::COMPLETED || e.kind == Kind::FAILED;
        return ends == 2;
    }));
    for (const SaveEvent& e : events.Events()) {
        // Every event is a cancelled FAILED one, so neither save emitted STARTED or PROGRESS.
        EXPECT_EQ(e.kind, Kind::FAILED);
        EXPECT_TRUE(e.cancelled);
    }
    // No data call was made, and no file was written.
    EXPECT_EQ(Sim().CallCount("SCAN_getDataInMailbox"), 0u);
    EXPECT_TRUE(veqtest::FolderEntries(m_folder.Path()).empty());
}

// A save started while a cancelled one still waits for its chunk does not
// undo that cancel: the cancelled save's data never reaches its final name.
TEST_F(SaveTest, ASaveStartedDuringACancelledOneLeavesThatOneCancelled) {
    zeltosim::JobOptions slow = SmallJob(18, 1, {"PDF"}, "Accounting");
    // 3 MiB, with its transfer slowed below, so job 18 is still mid-way when the cancel and the
    // second save come.
    slow.paddingBytesPerPage = 3 * kMiB;
    // Job 19 is a quick single-page job for the save that follows the cancel.
    std::shared_ptr<ZeltoServerMailBox> mailbox = Open({slow, SmallJob(19, 1, {"PDF"}, "Accounting")});
    ASSERT_TRUE(mailbox);
    Sim().SlowTransfer(18, kMiB);
    SaveEventRecorder events(*mailbox);
    VEQTypes::ScanRetriveAttribute slowRequest = Request(VEQTypes::PDF, 0, 18);
    ASSERT_TRUE(mailbox->SaveScanedJobToPathFromMailBox(Path("Slow.pdf"), slowRequest, true,
                                                        MailBox::SAVE_DOCUMENTS_WHOLE));
    // Its first chunk is on the disk and the next one is asked for.
    ASSERT_TRUE(veqtest::WaitFor([&] {
        for (const SaveEvent& e : events.Events())
            if (e.jobId == 18 && e.kind == Kind::PROGRESS && e.percent > 0) return true;
        return false;
    }));
    // The cancel comes while job 18 waits for its next chunk.
    mailbox->CancelCurrentSaveJobOperation();
    VEQTypes::ScanRetriveAttribute quickRequest = Request(VEQTypes::PDF, 0, 19);
    // A save asked for after the cancel is not covered by it and completes.
    EXPECT_TRUE(mailbox->SaveScanedJobToPathFromMailBox(Path("Quick.pdf"), quickRequest, false,
                                                        MailBox::SAVE_DOCUMENTS_WHOLE));
    // Waits for job 18's own end event, since the quick synchronous save has already ended.
    ASSERT_TRUE(events.WaitForEnd(18));
    EXPECT_EQ(events.End(18)->kind, Kind::FAILED);
    EXPECT_TRUE(events.End(18)->cancelled);
    EXPECT_FALSE(events.End(19)->cancelled);
    // The cancelled job's data never reached Slow.pdf.
    EXPECT_EQ(veqtest::FolderEntries(m_folder.Path()), std::vector<std::string>{"Quick.pdf"});
}

TEST_F(SaveTest, AJobThatLeftTheListBeforeItsQueuedSaveFails) {
    std::shared_ptr<ZeltoServerMailBox> mailbox = Open({SmallJob(17, 1, {"PDF"}, "Accounting")});
    ASSERT_TRUE(mailbox);
    SaveEventRecorder events(*mailbox);
    {
        PoolBlocker blocker(*m_server);
        VEQTypes::ScanRetriveAttribute request = Request(VEQTypes::PDF, 0, 17);
        ASSERT_TRUE(mailbox->SaveScanedJobToPathFromMailBox(Path("Gone.pdf"), request, true,
                                                            MailBox::SAVE_DOCUMENTS_WHOLE));
        // The job is deleted and the list refreshed while its save is still queued behind the
        // blocker.
        ASSERT_TRUE(Sim().DeleteJob(17));
        ASSERT_TRUE(mailbox->RefreshAvailableScannedJobs());
    }
    ASSERT_TRUE(events.WaitForEnd());
    // Only FAILED: the queued save finds its job gone and never starts.
    EXPECT_EQ(events.Kinds(), (std::vector<int>{Kind::FAILED}));
    EXPECT_EQ(events.Events().back().message, kUnexpected);
    EXPECT_FALSE(FileExists(Path("Gone.pdf")));
}

TEST_F(SaveTest, AQueuedSaveKeepsItsMailboxThroughALogout) {
    std::shared_ptr<ZeltoServerMailBox> mailbox = Open({SmallJob(18, 1, {"PDF"}, "Accounting")});
    ASSERT_TRUE(mailbox);
    // A weak pointer, so the check can observe the mailbox's lifetime without extending it.
    std::weak_ptr<ZeltoServerMailBox> watch = mailbox;
    // The recorder lives on the heap, separate from the mailbox's shared pointer that is reset
    // below.
    auto events = std::make_shared<SaveEventRecorder>(*mailbox);
    {
        PoolBlocker blocker(*m_server);
        VEQTypes::ScanRetriveAttribute request = Request(VEQTypes::PDF, 0, 18);
        ASSERT_TRUE(mailbox->SaveScanedJobToPathFromMailBox(Path("L.pdf"), request, true,
                                                            MailBox::SAVE_DOCUMENTS_WHOLE));
        // With the test's reference dropped, the mailbox must stay alive through the queued save's
        // reference.
        mailbox.reset();
        EXPECT_FALSE(watch.expired());
        // Logs out while the save is still queued.
        ASSERT_TRUE(m_server->Disconnect(false));
    }
    ASSERT_TRUE(events->WaitForEnd());
    // The save runs after the logout and fails.
    EXPECT_EQ(events->LastKind(), Kind::FAILED);
    m_server->GetPool().wait(0);
    // Once the pool has run the task, its last reference is gone and the mailbox is destroyed.
    EXPECT_TRUE(watch.expired());
}

TEST_F(SaveTest, ATransferErrorEndsInTheFailedEvent) {
    zeltosim::JobOptions job = SmallJob(19, 1, {"PDF"}, "Accounting");
    job.paddingBytesPerPage = 2 * kMiB;
    std::shared_ptr<ZeltoServerMailBox> mailbox = Open({job});
    ASSERT_TRUE(mailbox);
    SaveEventRecorder events(*mailbox);
    // Fails data call 1, the second, after one of the 2 MiB file's chunks has arrived.
    Sim().FailTransfer(19, 1);
    VEQTypes::ScanRetriveAttribute request = Request(VEQTypes::PDF, 0, 19);
    EXPECT_FALSE(mailbox->SaveScanedJobToPathFromMailBox(Path("E.pdf"), request, false,
                                                         MailBox::SAVE_DOCUMENTS_WHOLE));
    EXPECT_EQ(events.LastKind(), Kind::FAILED);
    EXPECT_EQ(events.Events().back().message, kUnexpected);
    // The partial transfer left nothing in the folder.
    EXPECT_TRUE(veqtest::FolderEntries(m_folder.Path()).empty());
}

TEST_F(SaveTest, AFailedPageEndsThePageRouteWithoutAskingForTheRest) {
    std::shared_ptr<ZeltoServerMailBox> mailbox = Open({SmallJob(20, 3, {"JPEG"}, "Accounting")});
    ASSERT_TRUE(mailbox);
    SaveEventRecorder events(*mailbox);
    // The failure hits before any page is saved.
    Sim().FailTransfer(20, 0);  // the first data call of the job, page 1
    // Cleared after FailTransfer, so the count below covers only this save's calls.
    Sim().ClearCalls();
    VEQTypes::ScanRetriveAttribute request = Request(VEQTypes::JPEG, 0, 20);
    EXPECT_FALSE(mailbox->SaveScanedJobToPathFromMailBox(Path("F.jpg"), request, false,
                                                         MailBox::SAVE_PAGE_PER_FILE));
    EXPECT_EQ(events.Kinds(), (std::vector<int>{Kind::STARTED, Kind::FAILED}));
    // Exactly one data call: pages 2 and 3 were never asked for.
    EXPECT_EQ(Sim().CallCount("SCAN_getDataInMailbox"), 1u);
    EXPECT_TRUE(veqtest::FolderEntries(m_folder.Path()).empty());
}

TEST_F(SaveTest, AJobOfUnknownSizeReportsNoTransferPercent) {
    zeltosim::JobOptions job = SmallJob(21, 1, {"PDF"}, "Accounting");
    // A FILESIZE of 0 gives the save no total to compute transfer percents from.
    job.attributes = {{"FILESIZE", "0"}};
    std::shared_ptr<ZeltoServerMailBox> mailbox = Open({job});
    ASSERT_TRUE(mailbox);
    SaveEventRecorder events(*mailbox);
    VEQTypes::ScanRetriveAttribute request = Request(VEQTypes::PDF, 0, 21);
    EXPECT_TRUE(mailbox->SaveScanedJobToPathFromMailBox(Path("Z.pdf"), request, false,
                                                        MailBox::SAVE_DOCUMENTS_WHOLE));
    // Only one PROGRESS event, the closing one; no per-chunk percent is reported.
    EXPECT_EQ(events.Kinds(), (std::vector<int>{Kind::STARTED, Kind::PROGRESS, Kind::COMPLETED}));
    EXPECT_EQ(ReadFile(Path("Z.pdf")), ExpectedContent(job, zeltosim::ContentFormat::PDF, 0));
}

TEST_F(SaveTest, ADroppedConnectionFailsTheSaveAndTheClientRecovers) {
    zeltosim::JobOptions job = SmallJob(22, 1, {"PDF"}, "Accounting");
    job.paddingBytesPerPage = 3 * kMiB;
    std::shared_ptr<ZeltoServerMailBox> mailbox = Open({job});
    ASSERT_TRUE(mailbox);
    SaveEventRecorder events(*mailbox);
    Sim().DropDuringTransfer(22, 1);
    VEQTypes::ScanRetriveAttribute request = Request(VEQTypes::PDF, 0, 22);
    // Asynchronous, so the drop is seen from the pool thread.
    ASSERT_TRUE(mailbox->SaveScanedJobToPathFromMailBox(Path("D.pdf"), request, true,
                                                        MailBox::SAVE_DOCUMENTS_WHOLE));
    ASSERT_TRUE(events.WaitForEnd());
    EXPECT_EQ(events.LastKind(), Kind::FAILED);
    EXPECT_EQ(events.Events().back().message, kUnexpected);
    EXPECT_TRUE(veqtest::FolderEntries(m_folder.Path()).empty());

    // The lost connection is noticed; a new login saves the job again.
    ASSERT_TRUE(veqtest::WaitFor([&] { return m_server->GetServerStatus() == VEQTypes::DISCONNECTED; }));
    // A new login on the same server object, followed by a new mailbox on that connection.
    ASSERT_TRUE(m_server->Connect("guest", "", false));
    std::shared_ptr<ZeltoServerMailBox> again =
        std::make_shared<ZeltoServerMailBox>(m_server.get(), "Accounting", "1234");
    // The same request now completes and writes the full content.
    EXPECT_TRUE(again->SaveScanedJobToPathFromMailBox(Path("D.pdf"), request, false,
                                                      MailBox::SAVE_DOCUMENTS_WHOLE));
    EXPECT_EQ(ReadFile(Path("D.pdf")), ExpectedContent(job, zeltosim::ContentFormat::PDF, 0));
}

namespace {

// The first entry of folder whose name holds mark, "" while there is none.
std::string EntryWith(const std::string& folder, const std::string& mark) {
    // FolderEntries is sorted, so "first" means the first by name.
    for (const std::string& name : veqtest::FolderEntries(folder)) {
        if (name.find(mark) != std::string::npos) return name;
    }
    // The empty string stands for "none found", which the WaitFor in the test below checks for.
    return std::string();
}

// The id of a process that has ended (its zombie reaped).
pid_t EndedProcessId() {
    // The child exits at once without running any of the parent's handlers.
    const pid_t pid = fork();
    if (pid == 0) _exit(0);
    // Reaping the child frees its id, so a temporary name carrying it counts as a dead process's.
    waitpid(pid, nullptr, 0);
    return pid;
}

}  // namespace

// A saving process killed mid-transfer (as the tray's Exit kills Veqora)
// leaves the old file under the final name and its part only under a hidden
// name; the next save into that folder, of another name, removes that part,
// and nothing of a live process or that merely looks alike.
TEST(SaveKilled, AKillMidSaveLeavesAHiddenPartThatTheNextSaveInTheFolderRemoves) {
    veqtest::TempDir folder;
    veqtest::WriteFile(folder / "Scan.pdf", "old scan");
    // Its parts are the ones the next save must remove.
    const std::string dead = std::to_string(EndedProcessId());
    // Each name departs from the ".<name>.tmp-<pid>-<counter>" pattern in one way, or belongs to a
    // live process, so cleanup must keep it.
    const std::vector<std::string> kept = {
        ".Busy.pdf.tmp-" + std::to_string(getppid()) + "-1",  // a live process's
        "Report.pdf.tmp-" + dead + "-1",                       // not hidden
        ".Report.pdf.tmp-" + dead,                             // no counter
        ".Report.pdf.tmp-" + dead + "-1.pdf",
        ".Report.pdf.TMP-" + dead + "-1",
    };
    for (const std::string& name : kept) {
        veqtest::WriteFile(folder / name, "the user's");
    }
    // Snapshot of the folder before the killed save, used for both set comparisons below.
    const std::vector<std::string> before = veqtest::FolderEntries(folder.Path());
    // Carries the port from parent to child, since the controller only starts listening after the
    // fork.
    int portPipe[2];
    ASSERT_EQ(pipe(portPipe), 0);
    // Forked before any thread starts; the child learns the port once the controller listens.
    const pid_t saver = fork();
    ASSERT_GE(saver, 0);
    if (saver == 0) {
        // Closes the child's write end, so if the parent dies before writing, read returns 0 and
        // the child exits with 2.
        close(portPipe[1]);
        int port = 0;
        if (read(portPipe[0], &port, sizeof port) != sizeof port) _exit(2);
        // The child's connection finds the controller through this environment variable.
        setenv("VELLORA_PORT", std::to_string(port).c_str(), 1);
        std::shared_ptr<ZeltoServer> server = mailboxtest::ConnectedServer();
        if (!server) _exit(3);
        ZeltoServerMailBox mailbox(server.get(), "Accounting", "1234");
        VEQTypes::ScanRetriveAttribute request = Request(VEQTypes::PDF, 0, 40);
        // The save is expected to be killed before it returns; _exit codes 2 to 4 mark where the
        // child ended otherwise, and _exit skips the atexit handlers inherited from the test
        // runner.
        mailbox.SaveScanedJobToPathFromMailBox(folder / "Scan.pdf", request, false, MailBox::SAVE_DOCUMENTS_WHOLE);
        _exit(4);
    }
    close(portPipe[0]);
    // The controller, with its threads, starts only after the fork, in the parent.
    servertest::SimulatedController controller(mailboxtest::EmptyMailboxesFixture());
    zeltosim::JobOptions job = SmallJob(40, 1, {"PDF"}, "Accounting");
    // 8 MiB with a slowed transfer keeps the child writing long enough to be killed mid-way.
    job.paddingBytesPerPage = 8 * kMiB;
    controller.Sim().AddJob(job);
    controller.Sim().SlowTransfer(40, 2 * kMiB);
    const int port = controller.Sim().Port();
    ASSERT_EQ(write(portPipe[1], &port, sizeof port), static_cast<ssize_t>(sizeof port));
    close(portPipe[1]);

    // The child's temporary names contain ".tmp-<its pid>-".
    const std::string temporary = ".tmp-" + std::to_string(saver) + "-";
    // Waits until the child's part exists and holds at least one byte.
    const bool writing = veqtest::WaitFor([&] {
        const std::string name = EntryWith(folder.Path(), temporary);
        struct stat info;
        return !name.empty() && stat((folder / name).c_str(), &info) == 0 && info.st_size > 0;
    });
    // SIGKILL cannot be caught, so the child runs no cleanup; it is killed even if writing never
    // began, so that it does not stay running.
    kill(saver, SIGKILL);
    int status = 0;
    waitpid(saver, &status, 0);
    ASSERT_TRUE(writing) << "the saver never started writing";
    // The child died from the signal, not through one of its _exit codes.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(ReadFile(folder / "Scan.pdf"), "old scan");
    std::vector<std::string> left = veqtest::FolderEntries(folder.Path());
    std::vector<std::string> added;
    // set_difference needs sorted ranges, which FolderEntries returns.
    std::set_difference(left.begin(), left.end(), before.begin(), before.end(), std::back_inserter(added));
    ASSERT_EQ(added.size(), 1u) << "only the part is left";
    // rfind with position 0 tests for a prefix: the one new entry is the hidden part of Scan.pdf
    // carrying the killed child's id.
    EXPECT_EQ(added[0].rfind(".Scan.pdf.tmp-" + std::to_string(saver) + "-", 0), 0u) << added[0];

    // The second save of job 40 runs with the slowing set to 0.
    controller.Sim().SlowTransfer(40, 0);
    std::shared_ptr<ZeltoServer> server = mailboxtest::ConnectedServer();
    ASSERT_TRUE(server);
    ZeltoServerMailBox mailbox(server.get(), "Accounting", "1234");
    VEQTypes::ScanRetriveAttribute request = Request(VEQTypes::PDF, 0, 40);
    // A different file name from the killed save's, which proves the cleanup covers the whole
    // folder and not just one name.
    EXPECT_TRUE(mailbox.SaveScanedJobToPathFromMailBox(folder / "Other.pdf", request, false,
                                                       MailBox::SAVE_DOCUMENTS_WHOLE));
    // Expected: every entry from before, decoys included, plus Other.pdf, and without the dead
    // process's part.
    std::vector<std::string> expected = before;
    expected.push_back("Other.pdf");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(veqtest::FolderEntries(folder.Path()), expected);
    EXPECT_EQ(ReadFile(folder / "Other.pdf"), ExpectedContent(job, zeltosim::ContentFormat::PDF, 0));
    // The cleanup does not touch the final names.
    EXPECT_EQ(ReadFile(folder / "Scan.pdf"), "old scan");
}
