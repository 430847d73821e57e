// The panel's logic against a fake plug-in and data source: the call order of
// scans and retrievals, results that arrive early or never, and signals that
// come from other threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <thread>

#include "FakePlugin.h"
#include "VEQConfig.h"
#include "VEQDataSource.h"
#include "VEQUIController.h"
#include "WxTestApp.h"

namespace {

using veqfake::FakePlugin;
using veqfake::PumpBriefly;
using veqfake::PumpUntil;
using Activity = VEQUIController::Activity;
using Operation = VEQUIController::Operation;
using Outcome = VEQUIController::Outcome;
using ScanEvent = ScanAPIComponent::VEQScanEvent;
using SaveEvent = MailBox::JobSaveEvent;

// Holds the calls that wait on it (a fake's hook, on the controller's thread)
// until it opens: now, or a moment later from a thread of its own, for a test
// thread that blocks meanwhile.
class Gate {
public:
    // Joins the opener thread, which captures this, before the members are destroyed. A gate
    // destroyed unopened breaks its promise, which also makes the shared future ready, so waiters
    // are released then too.
    ~Gate() {
        if (m_opener.joinable()) {
            m_opener.join();
        }
    }
    // The waiter holds its own copy of the shared future, so it stays usable after the gate is
    // gone. It waits at most 10 seconds, so a gate that is never opened cannot hang the run.
    std::function<void()> Waiter() const {
        std::shared_future<void> opened = m_opened;
        return [opened]() { opened.wait_for(std::chrono::seconds(10)); };
    }
    // A promise's value can be set only once, so each gate may be opened by Open or OpenSoon only
    // once.
    void Open() { m_open.set_value(); }
    // Opens after 100 ms from its own thread. Meanwhile the test thread can block on the call the
    // gate holds, e.g. in the controller's destructor.
    void OpenSoon() {
        m_opener = std::thread([this]() {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            Open();
        });
    }

private:
    std::promise<void> m_open;
    // Initialised from m_open, which is declared first and so is already constructed.
    std::shared_future<void> m_opened = m_open.get_future().share();
    std::thread m_opener;
};

// Records each report as a line of text and notes whether any report came off the main thread;
// TearDown checks that note.
class RecordingListener : public VEQUIController::Listener {
public:
    // Only notes the thread.
    void OnActivityChanged(Activity) override { Note(); }
    void OnConnected(const VEQUIController::ConnectionDetails& details) override {
        Note();
        m_connected = details;
        Add("connected " + details.m_name.ToStdString());
    }
    void OnConnectFailed(const wxString& ip) override { Add("connect failed " + ip.ToStdString()); }
    // The status is recorded as its number, so tests match text such as "status 3".
    void OnServerStatusChanged(VEQTypes::ServerStatus status) override {
        Add("status " + std::to_string(status));
    }
    void OnConnectionLost(const wxString& message) override { Add("lost " + message.ToStdString()); }
    void OnMailboxOpened(const wxString& name, const std::vector<VEQTypes::VEQScannedJob>& jobs) override {
        m_jobs = jobs;
        Add("mailbox " + name.ToStdString() + " " + std::to_string(jobs.size()));
    }
    void OnMailboxRefused(const wxString& name) override { Add("mailbox refused " + name.ToStdString()); }
    void OnMailboxNotListed(const wxString& name) override { Add("mailbox not listed " + name.ToStdString()); }
    void OnJobsChanged(const std::vector<VEQTypes::VEQScannedJob>& jobs) override {
        m_jobs = jobs;
        Add("jobs " + std::to_string(jobs.size()));
    }
    void OnAlert(const wxString& text) override { Add("alert " + text.ToStdString()); }
    // Keeps only the latest percent.
    void OnProgress(const wxString&, int percent) override {
        Note();
        m_lastPercent = percent;
    }
    // m_finished stays set until a test clears it, so tests that run several operations clear it
    // before each one.
    void OnOperationFinished(Operation operation, Outcome outcome, const wxString& message) override {
        m_finished = true;
        m_operation = operation;
        m_outcome = outcome;
        m_message = message;
        Add("finished");
    }
    void OnServerDiscovered(const wxString&, const wxString&) override {}
    void OnDiscoveryFinished() override {}

    // Looks for an exact match anywhere in the history, not only in the latest event.
    bool Saw(const std::string& event) const {
        return std::find(m_events.begin(), m_events.end(), event) != m_events.end();
    }

    std::vector<std::string> m_events;
    bool m_offMainThread = false;
    bool m_finished = false;
    Operation m_operation = Operation::SCAN;
    Outcome m_outcome = Outcome::DONE;
    wxString m_message;
    int m_lastPercent = -2;
    VEQUIController::ConnectionDetails m_connected;
    std::vector<VEQTypes::VEQScannedJob> m_jobs;

private:
    // Once set, the flag stays set.
    void Note() { m_offMainThread = m_offMainThread || !wxIsMainThread(); }
    void Add(const std::string& event) {
        Note();
        m_events.push_back(event);
    }
};

class ControllerTest : public testing::Test {
protected:
    // Looping tests call SetUp themselves to get a fresh plug-in and event target for each case.
    void SetUp() override {
        veqfake::EnsureWxApp();
        m_plugin = std::make_shared<FakePlugin>();
        m_target = std::make_unique<wxEvtHandler>();
    }
    // The controller goes before m_target, which it was given as a raw pointer.
    void TearDown() override {
        m_controller.reset();
        m_target.reset();
        EXPECT_FALSE(m_listener.m_offMainThread) << "a report came on another thread";
    }

    // Plug-in mode is set before construction, so the controller sees the mode from the start.
    void Make(bool pluginMode = true) {
        m_plugin->m_pluginMode = pluginMode;
        m_controller = std::make_unique<VEQUIController>(m_plugin, m_target.get(), m_listener,
                                                         std::make_pair(false, VEQTypes::PDF));
    }
    // Connect only queues the login; the connection shows only after the main loop is pumped. A
    // failed ASSERT here ends only this helper, not the test.
    void MakeConnected(bool pluginMode = true) {
        Make(pluginMode);
        ASSERT_TRUE(m_controller->Connect("127.0.0.1"));
        ASSERT_TRUE(PumpUntil([this]() { return m_controller->IsConnected(); }));
    }
    std::vector<std::string> PluginCalls() const { return m_plugin->m_log.Calls(); }
    bool Called(const std::string& call) const { return m_plugin->m_log.Count(call) > 0; }
    // StartScan returning true is not enough, because the activity turns SCANNING only after
    // pumping.
    void StartScan() {
        ASSERT_TRUE(m_controller->StartScan(VEQTypes::ScanInitiateAttributes()));
        ASSERT_TRUE(PumpUntil([this]() { return m_controller->GetActivity() == Activity::SCANNING; }));
    }
    // 41 matches FakeScanAPI::m_scanJobId, the job the controller gets from InitiateScan.
    void EmitScan(int type, int jobId = 41, int pages = 1) {
        m_plugin->ScanAPI()->EmitScan(type, jobId, pages, "127.0.0.1");
    }
    // Sends 100 percent with COMPLETED and 50 with any other kind.
    void EmitDefaultSave(SaveEvent::Kind kind, int jobId = 41, const wxString& message = wxString()) {
        m_plugin->ScanAPI()->m_defaultMailbox->EmitSave(kind, jobId, kind == SaveEvent::COMPLETED ? 100 : 50,
                                                        message);
    }
    bool WaitFinished() {
        return PumpUntil([this]() { return m_listener.m_finished; });
    }

    std::shared_ptr<FakePlugin> m_plugin;
    std::unique_ptr<wxEvtHandler> m_target;
    RecordingListener m_listener;
    // Declared after m_listener, so it is destroyed first and never outlives the listener it
    // reports to.
    std::unique_ptr<VEQUIController> m_controller;
};

// The plug-in's log marks SetServer as run on a worker. The config from VEQDataSource::Get() must
// hold the server as current and as recent.
TEST_F(ControllerTest, ConnectLogsInOffTheMainThreadAndRecordsTheServer) {
    MakeConnected();
    EXPECT_TRUE(Called("SetServer 127.0.0.1 [worker]"));
    EXPECT_TRUE(m_listener.Saw("connected Fake Controller"));
    EXPECT_TRUE(m_listener.m_connected.m_scanSupported);
    EXPECT_EQ(m_listener.m_connected.m_scanOptions.m_sources.size(), 2u);
    std::shared_ptr<VEQConfig> config = VEQDataSource::Get().GetConfig();
    ASSERT_TRUE(config);
    EXPECT_EQ(config->GetCurrentServer().m_ip, "127.0.0.1");
    EXPECT_EQ(config->GetCurrentServer().m_name, "Fake Controller");
    EXPECT_TRUE(config->isServerAvailableInRecent("127.0.0.1"));
}

// Connect answers true because the login runs later, and the refusal arrives as a report. With no
// connection, StartScan and OpenMailbox then refuse at once.
TEST_F(ControllerTest, RefusedLoginIsReportedAndLeavesNoConnection) {
    m_plugin->m_connects = false;
    Make();
    ASSERT_TRUE(m_controller->Connect("127.0.0.1"));
    ASSERT_TRUE(PumpUntil([this]() { return m_listener.Saw("connect failed 127.0.0.1"); }));
    EXPECT_FALSE(m_controller->IsConnected());
    EXPECT_FALSE(m_controller->StartScan(VEQTypes::ScanInitiateAttributes()));
    EXPECT_FALSE(m_controller->OpenMailbox("Box", ""));
}

TEST_F(ControllerTest, ScanRunsInTheOrderThePluginExpects) {
    // Each mode gets a fresh fixture by hand: SetUp and a new listener at the start, TearDown at
    // the end.
    for (bool pluginMode : {true, false}) {
        SCOPED_TRACE(pluginMode ? "plug-in mode" : "application mode");
        SetUp();
        m_listener = RecordingListener();
        MakeConnected(pluginMode);
        StartScan();
        // Waits until SetServer and InitScan are logged, so the scan events come after InitScan.
        ASSERT_TRUE(PumpUntil([this]() { return m_plugin->m_log.Calls().size() >= 2; }));
        EmitScan(ScanEvent::PAGE_SCANNED, 41, 1);
        EmitScan(ScanEvent::CREATED, 41);
        ASSERT_TRUE(PumpUntil([this]() { return Called("OnScanCompleted"); }));
        EmitDefaultSave(SaveEvent::PROGRESS);
        EmitDefaultSave(SaveEvent::COMPLETED);
        ASSERT_TRUE(WaitFinished());
        EXPECT_EQ(m_listener.m_outcome, Outcome::DONE);
        EXPECT_EQ(m_listener.m_operation, Operation::SCAN);
        // Only in plug-in mode is InitScan logged as run on a worker; in application mode it is
        // logged without that mark.
        const std::string initScan = pluginMode ? "InitScan [worker]" : "InitScan";
        EXPECT_EQ(PluginCalls(), (std::vector<std::string>{"SetServer 127.0.0.1 [worker]", initScan,
                                                           "OnScanCompleted", "OnDownloadCompleted"}));
        EXPECT_EQ(m_controller->GetActivity(), Activity::NONE);
        TearDown();
    }
}

TEST_F(ControllerTest, ScanEventsThatComeBeforeInitScanAnswersWaitForIt) {
    MakeConnected();
    std::atomic<bool> initScanReturned{false};
    // Scan events raised from inside InitScan must be held until InitScan returns.
    m_plugin->m_duringInitScan = [this, &initScanReturned]() {
        // The controller reports its job before the start call has returned.
        EmitScan(ScanEvent::PAGE_SCANNED, 41, 1);
        EmitScan(ScanEvent::CREATED, 41);
        // Give the main thread the chance to (wrongly) act on them now.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Runs on the thread calling InitScan; OnScanCompleted must not be in the log yet.
        EXPECT_FALSE(Called("OnScanCompleted")) << "OnScanCompleted ran while InitScan was still running";
        initScanReturned = true;
    };
    StartScan();
    ASSERT_TRUE(PumpUntil([this]() { return Called("OnScanCompleted"); }));
    // Shows that OnScanCompleted came only after the hook, and so InitScan, had finished.
    EXPECT_TRUE(initScanReturned);
    EmitDefaultSave(SaveEvent::COMPLETED);
    ASSERT_TRUE(WaitFinished());
    EXPECT_EQ(m_listener.m_outcome, Outcome::DONE);
}

TEST_F(ControllerTest, AFailedSaveNeverReachesOnDownloadCompleted) {
    MakeConnected();
    StartScan();
    EmitScan(ScanEvent::CREATED, 41);
    ASSERT_TRUE(PumpUntil([this]() { return Called("OnScanCompleted"); }));
    // The first save event that ends the download decides the outcome, so the COMPLETED after the
    // FAILED is ignored.
    EmitDefaultSave(SaveEvent::FAILED, 41, "Error... Unexpected error from the Zelto server.");
    EmitDefaultSave(SaveEvent::COMPLETED);  // nothing after the failure counts
    ASSERT_TRUE(WaitFinished());
    EXPECT_EQ(m_listener.m_outcome, Outcome::FAILED);
    EXPECT_EQ(m_listener.m_message, "Error... Unexpected error from the Zelto server.");
    // Pumping lets the late COMPLETED be handled before the check that it reached nothing.
    PumpBriefly();
    EXPECT_FALSE(Called("OnDownloadCompleted"));
}

TEST_F(ControllerTest, ScansThatEndWithoutAJobAreNotDownloaded) {
    // Each scan event that ends a scan without a job, with the outcome it must give.
    const struct {
        int eventType;
        Outcome outcome;
    } cases[] = {
        {ScanEvent::CANCELLED, Outcome::CANCELLED},
        {ScanEvent::FAILED, Outcome::FAILED},
        {ScanEvent::TIMED_OUT, Outcome::FAILED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.eventType);
        SetUp();
        m_listener = RecordingListener();
        MakeConnected();
        StartScan();
        EmitScan(c.eventType, 41);
        ASSERT_TRUE(WaitFinished());
        EXPECT_EQ(m_listener.m_outcome, c.outcome);
        // A CREATED that comes after the scan ended must not start a download.
        EmitScan(ScanEvent::CREATED, 41);
        PumpBriefly();
        EXPECT_FALSE(Called("OnScanCompleted"));
        TearDown();
    }
}

TEST_F(ControllerTest, InitScanRefusalsEndTheScan) {
    const struct {
        int result;
        Outcome outcome;
    } cases[] = {{1, Outcome::FAILED}, {2, Outcome::REFUSED}, {3, Outcome::CANCELLED}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        SetUp();
        m_listener = RecordingListener();
        m_plugin->m_initScanResult = c.result;
        MakeConnected();
        // The StartScan helper is not used here, because the scan ends at once and the activity
        // may never show SCANNING.
        ASSERT_TRUE(m_controller->StartScan(VEQTypes::ScanInitiateAttributes()));
        ASSERT_TRUE(WaitFinished());
        EXPECT_EQ(m_listener.m_outcome, c.outcome);
        EXPECT_EQ(m_controller->GetActivity(), Activity::NONE);
        TearDown();
    }
}

TEST_F(ControllerTest, ARefusedDownloadEndsTheScanAsFailed) {
    // With OnScanCompleted answering 0 the download is refused, and a later COMPLETED save counts
    // for nothing.
    m_plugin->m_scanCompletedResult = 0;
    MakeConnected();
    StartScan();
    EmitScan(ScanEvent::CREATED, 41);
    ASSERT_TRUE(WaitFinished());
    EXPECT_EQ(m_listener.m_outcome, Outcome::FAILED);
    EmitDefaultSave(SaveEvent::COMPLETED);
    PumpBriefly();
    EXPECT_FALSE(Called("OnDownloadCompleted"));
}

TEST_F(ControllerTest, CancelWhileTheScanStartsCancelsItOnceItHasAJob) {
    MakeConnected();
    Gate gate;
    // The gate holds InitScan, so Cancel comes while the scan has no job yet.
    m_plugin->m_duringInitScan = gate.Waiter();
    StartScan();
    m_controller->Cancel();
    // Once InitScan returns with job 41, the controller must send exactly one CancelScan, and a
    // CREATED for that job must start no download.
    gate.Open();
    ASSERT_TRUE(WaitFinished());
    EXPECT_EQ(m_listener.m_outcome, Outcome::CANCELLED);
    ASSERT_TRUE(PumpUntil([this]() { return m_plugin->ScanAPI()->m_log.Count("CancelScan") == 1; }));
    EmitScan(ScanEvent::CREATED, 41);
    PumpBriefly();
    EXPECT_FALSE(Called("OnScanCompleted"));
}

// The dialog closed while its scan runs: the controller goes at once, and the
// controller must still hear of the cancel, whichever phase the scan is in.
TEST_F(ControllerTest, AScanCancelledAsTheControllerGoesIsCancelledOnTheController) {
    // Starting: the controller goes while InitScan still waits.
    {
        MakeConnected();
        Gate gate;
        m_plugin->m_duringInitScan = gate.Waiter();
        StartScan();
        // Queued work not yet begun is dropped when the controller goes.
        ASSERT_TRUE(PumpUntil([this]() { return Called("InitScan [worker]"); }));
        m_controller->Cancel();
        // The gate opens a moment later from its own thread, while the reset below blocks the test
        // thread.
        gate.OpenSoon();
        m_controller.reset();  // waits for InitScan
        // The cancel reached the scan API even though the controller was being destroyed.
        EXPECT_EQ(m_plugin->ScanAPI()->m_log.Count("CancelScan"), 1u);
    }
    // Scanning: the cancel waits behind other work on the controller's thread.
    {
        // A fresh plug-in for the second phase; the first controller is already gone.
        m_plugin = std::make_shared<FakePlugin>();
        auto mailbox = m_plugin->ScanAPI()->AddMailbox("Accounting", "1234");
        MakeConnected(false);
        ASSERT_TRUE(m_controller->OpenMailbox("Accounting", "1234"));
        ASSERT_TRUE(PumpUntil([this]() { return m_listener.Saw("mailbox Accounting 0"); }));
        Gate gate;
        // The gate holds the refresh, which keeps the controller's thread busy.
        mailbox->m_duringRefresh = gate.Waiter();
        ASSERT_TRUE(m_controller->RefreshMailbox());
        m_controller->Cancel();  // the panel stops waiting; the refresh still holds the thread
        // The scan's start now queues behind the held refresh.
        StartScan();
        m_controller->Cancel();
        gate.OpenSoon();
        m_controller.reset();  // waits for the refresh, then runs the cancel
        EXPECT_EQ(m_plugin->ScanAPI()->m_log.Count("CancelScan"), 1u);
    }
}

TEST_F(ControllerTest, ALostConnectionEndsARunningScanButAStaleReportDoesNot) {
    MakeConnected();
    StartScan();
    // A report of an earlier state, while the server is connected now.
    veqfake::EmitFromOtherThread([this]() { m_plugin->m_server->m_serverStatusSignal(VEQTypes::DISCONNECTED); });
    // Pumping gives the stale report its chance to end the scan, which it must not take.
    PumpBriefly();
    EXPECT_FALSE(m_listener.m_finished);
    EXPECT_TRUE(m_controller->IsConnected());

    // EmitStatus sets DISCONNECTED before raising the signal, so this report matches the server
    // and ends the scan as FAILED.
    m_plugin->m_server->EmitStatus(VEQTypes::DISCONNECTED);
    ASSERT_TRUE(WaitFinished());
    EXPECT_EQ(m_listener.m_outcome, Outcome::FAILED);
    // Built from the server's name and address as GetServerInfo gives them.
    const std::string lost = "Fake Controller (127.0.0.1) did not answer or closed the connection.";
    EXPECT_EQ(m_listener.m_message, lost);
    EXPECT_TRUE(m_listener.Saw("lost " + lost));
    EXPECT_FALSE(m_controller->IsConnected());
}

TEST_F(ControllerTest, AMailboxThatOpensAfterTheConnectionWasLostIsDropped) {
    m_plugin->ScanAPI()->AddMailbox("Accounting", "1234");
    MakeConnected();
    Gate gate;
    // GetMailBox is held, so the mailbox can only answer after the connection is lost.
    m_plugin->ScanAPI()->m_duringGetMailBox = gate.Waiter();
    ASSERT_TRUE(m_controller->OpenMailbox("Accounting", "1234"));
    m_plugin->m_server->EmitStatus(VEQTypes::DISCONNECTED);
    // The lost connection ends the opening at once, while GetMailBox is still held.
    ASSERT_TRUE(PumpUntil([this]() { return m_listener.m_finished; }));
    EXPECT_EQ(m_listener.m_operation, Operation::OPEN_MAILBOX);
    EXPECT_EQ(m_listener.m_outcome, Outcome::FAILED);
    EXPECT_EQ(m_controller->GetActivity(), Activity::NONE);
    // Releasing GetMailBox now brings back a mailbox the controller must drop.
    gate.Open();
    PumpBriefly();
    EXPECT_FALSE(m_controller->HasMailbox());
    EXPECT_FALSE(m_listener.Saw("mailbox Accounting 0"));
}

TEST_F(ControllerTest, RetrievalWaitsForItsOwnJobOnly) {
    auto mailbox = m_plugin->ScanAPI()->AddMailbox("Accounting", "1234");
    mailbox->AddJob(7, "Invoice", 2);
    mailbox->AddJob(8, "Receipts", 5);
    MakeConnected();
    ASSERT_TRUE(m_controller->OpenMailbox("Accounting", "1234"));
    ASSERT_TRUE(PumpUntil([this]() { return m_listener.Saw("mailbox Accounting 2"); }));
    // Opening the mailbox made it the scan API's current one.
    EXPECT_EQ(m_plugin->ScanAPI()->GetCurrentMailbox(), mailbox);

    ASSERT_TRUE(m_controller->StartRetrieve(m_listener.m_jobs[0]));
    // Checked without pumping, so InitMailBoxRetrive has already run by the time StartRetrieve
    // returns.
    EXPECT_TRUE(Called("InitMailBoxRetrive 7"));
    // Job 8 completes first; the retrieval of job 7 must ignore it.
    mailbox->EmitSave(SaveEvent::COMPLETED, 8, 100);
    PumpBriefly();
    EXPECT_FALSE(m_listener.m_finished);
    mailbox->EmitSave(SaveEvent::COMPLETED, 7, 100);
    ASSERT_TRUE(WaitFinished());
    EXPECT_EQ(m_listener.m_operation, Operation::RETRIEVE);
    EXPECT_EQ(m_listener.m_outcome, Outcome::DONE);
    EXPECT_EQ(m_plugin->m_log.Count("OnDownloadCompleted"), 1u);
}

// Cancel ends a download at once, a retrieval's and a scan's alike, without
// waiting for the save to stop; what the cancelled save reports later counts
// for nothing, also while the same job is retrieved again.
TEST_F(ControllerTest, ACancelledDownloadFinishesAtOnceAndItsLateEventsCountForNothing) {
    auto mailbox = m_plugin->ScanAPI()->AddMailbox("Accounting", "1234");
    mailbox->AddJob(7, "Invoice", 2);
    MakeConnected();
    ASSERT_TRUE(m_controller->OpenMailbox("Accounting", "1234"));
    ASSERT_TRUE(PumpUntil([this]() { return m_listener.Saw("mailbox Accounting 1"); }));

    ASSERT_TRUE(m_controller->StartRetrieve(m_listener.m_jobs[0]));
    mailbox->EmitSave(SaveEvent::PROGRESS, 7, 40);
    PumpBriefly();
    // Cancel acts at once: the save is cancelled, the activity is NONE and CANCELLED is reported,
    // all before any further pumping.
    m_controller->Cancel();
    EXPECT_EQ(mailbox->m_log.Count("CancelSave"), 1u);
    EXPECT_EQ(m_controller->GetActivity(), Activity::NONE);
    ASSERT_TRUE(m_listener.m_finished);
    EXPECT_EQ(m_listener.m_operation, Operation::RETRIEVE);
    EXPECT_EQ(m_listener.m_outcome, Outcome::CANCELLED);

    m_listener.m_finished = false;
    ASSERT_TRUE(m_controller->StartRetrieve(m_listener.m_jobs[0]));
    // A late FAILED flagged as cancelled, from the first save, arrives during the second retrieval
    // of the same job.
    mailbox->EmitSave(SaveEvent::FAILED, 7, 40, "Error... Unexpected error from the Zelto server.", true);
    PumpBriefly();
    EXPECT_FALSE(m_listener.m_finished) << "the cancelled save's failure ended the next retrieval";
    mailbox->EmitSave(SaveEvent::COMPLETED, 7, 100);
    ASSERT_TRUE(WaitFinished());
    EXPECT_EQ(m_listener.m_outcome, Outcome::DONE);

    m_listener.m_finished = false;
    StartScan();
    EmitScan(ScanEvent::CREATED, 41);
    ASSERT_TRUE(PumpUntil([this]() { return Called("OnScanCompleted"); }));
    m_controller->Cancel();
    // The scan's download goes through the default mailbox, so that is where CancelSave is sent.
    EXPECT_EQ(m_plugin->ScanAPI()->m_defaultMailbox->m_log.Count("CancelSave"), 1u);
    EXPECT_EQ(m_controller->GetActivity(), Activity::NONE);
    ASSERT_TRUE(m_listener.m_finished);
    EXPECT_EQ(m_listener.m_operation, Operation::SCAN);
    EXPECT_EQ(m_listener.m_outcome, Outcome::CANCELLED);
    EXPECT_EQ(m_plugin->m_log.Count("OnDownloadCompleted"), 1u) << "only the completed retrieval's";
}

TEST_F(ControllerTest, WrongMailboxCredentialsAreRefused) {
    m_plugin->ScanAPI()->AddMailbox("Accounting", "1234");
    MakeConnected();
    ASSERT_TRUE(m_controller->OpenMailbox("Accounting", "4321"));
    ASSERT_TRUE(PumpUntil([this]() { return m_listener.Saw("mailbox refused Accounting"); }));
    EXPECT_FALSE(m_controller->HasMailbox());
    // GetMailBox was asked exactly once, with the wrong password as given.
    EXPECT_TRUE(m_plugin->ScanAPI()->m_log.Count("GetMailBox Accounting:4321") == 1);
}

TEST_F(ControllerTest, RefreshedJobListsArriveAsCopiesOnTheMainThread) {
    auto mailbox = m_plugin->ScanAPI()->AddMailbox("Box", "");
    mailbox->AddJob(1, "One", 1);
    MakeConnected();
    ASSERT_TRUE(m_controller->OpenMailbox("Box", ""));
    ASSERT_TRUE(PumpUntil([this]() { return m_listener.Saw("mailbox Box 1"); }));
    // AddJob changes the shared list the controller was handed. The signal alone, with no refresh
    // call, reports the change.
    mailbox->AddJob(2, "Two", 1);
    veqfake::EmitFromOtherThread([mailbox]() { mailbox->m_jobsRefreshedSignal(); });
    ASSERT_TRUE(PumpUntil([this]() { return m_listener.Saw("jobs 2"); }));
    mailbox->m_jobs->clear();  // a later refill does not touch the copy shown
    EXPECT_EQ(m_listener.m_jobs.size(), 2u);
}

TEST_F(ControllerTest, DeletingAJobRefreshesTheMailbox) {
    auto mailbox = m_plugin->ScanAPI()->AddMailbox("Box", "");
    mailbox->AddJob(1, "One", 1);
    MakeConnected();
    ASSERT_TRUE(m_controller->OpenMailbox("Box", ""));
    ASSERT_TRUE(PumpUntil([this]() { return m_controller->HasMailbox(); }));
    for (bool accepted : {true, false}) {
        SCOPED_TRACE(accepted);
        mailbox->m_acceptDeletes = accepted;
        m_listener.m_finished = false;
        // Both the accepted and the refused delete report DELETE_JOB. Over the two deletes the
        // mailbox is refreshed once.
        ASSERT_TRUE(m_controller->DeleteJob(1));
        ASSERT_TRUE(WaitFinished());
        EXPECT_EQ(m_listener.m_operation, Operation::DELETE_JOB);
        EXPECT_EQ(m_listener.m_outcome, accepted ? Outcome::DONE : Outcome::FAILED);
    }
    EXPECT_EQ(mailbox->m_log.Count("Delete 1"), 2u);
    EXPECT_EQ(mailbox->m_log.Count("Refresh"), 1u);
}

// Whatever waits on the network can be left: Cancel and Disconnect end it at
// once, and its late answer changes nothing.
TEST_F(ControllerTest, EveryWaitOnTheNetworkCanBeCancelledOrDisconnected) {
    // Each case holds one network call at a gate and then either cancels or disconnects.
    enum Wait { OPENING, REFRESHING, DELETING };
    const struct {
        const char* name;
        Wait wait;
        bool disconnect;
        Operation operation;
    } cases[] = {
        {"cancel opening", OPENING, false, Operation::OPEN_MAILBOX},
        {"disconnect opening", OPENING, true, Operation::OPEN_MAILBOX},
        {"cancel refresh", REFRESHING, false, Operation::REFRESH},
        {"disconnect refresh", REFRESHING, true, Operation::REFRESH},
        {"cancel deletion", DELETING, false, Operation::DELETE_JOB},
        {"disconnect deletion", DELETING, true, Operation::DELETE_JOB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from nothing: the old controller goes before its plug-in is replaced.
        m_controller.reset();
        m_listener = RecordingListener();
        m_plugin = std::make_shared<FakePlugin>();
        auto mailbox = m_plugin->ScanAPI()->AddMailbox("Accounting", "1234");
        mailbox->AddJob(7, "Invoice", 2);
        MakeConnected();
        Gate gate;
        if (c.wait == OPENING) {
            m_plugin->ScanAPI()->m_duringGetMailBox = gate.Waiter();
            ASSERT_TRUE(m_controller->OpenMailbox("Accounting", "1234"));
        } else {
            ASSERT_TRUE(m_controller->OpenMailbox("Accounting", "1234"));
            ASSERT_TRUE(PumpUntil([this]() { return m_controller->HasMailbox(); }));
            // FakeMailBox::DeleteJob has no hook of its own, so in the DELETING case this gate can
            // hold only a refresh.
            mailbox->m_duringRefresh = gate.Waiter();
            ASSERT_TRUE(c.wait == REFRESHING ? m_controller->RefreshMailbox() : m_controller->DeleteJob(7));
        }
        if (c.disconnect) {
            EXPECT_TRUE(m_controller->Disconnect());
            // The status report comes during Disconnect itself, with no pumping.
            EXPECT_TRUE(m_listener.Saw("status 3"));
            EXPECT_FALSE(m_controller->IsConnected());
        } else {
            m_controller->Cancel();
            EXPECT_TRUE(m_controller->IsConnected());
        }
        EXPECT_EQ(m_controller->GetActivity(), Activity::NONE);
        ASSERT_TRUE(m_listener.m_finished);
        EXPECT_EQ(m_listener.m_operation, c.operation);
        EXPECT_EQ(m_listener.m_outcome, Outcome::CANCELLED);
        // Reports from here on could only come from the held call's late answer.
        const size_t reports = m_listener.m_events.size();
        gate.Open();
        PumpBriefly();
        // The list of a mailbox still open may change; nothing else is reported.
        for (size_t i = reports; i < m_listener.m_events.size(); ++i) {
            // Only a "jobs " report may follow, and only after Cancel, when the mailbox stays
            // open. rfind at position 0 tests the prefix.
            EXPECT_TRUE(!c.disconnect && m_listener.m_events[i].rfind("jobs ", 0) == 0)
                << "a late answer was reported: " << m_listener.m_events[i];
        }
        if (c.wait == OPENING) {
            // A mailbox that answers after its opening was abandoned is not kept.
            EXPECT_FALSE(m_controller->HasMailbox());
        }
    }
}

// A failure that leaves the server without its connection (an unanswered call)
// is a lost connection, not a refusal.
TEST_F(ControllerTest, AFailureThatLostTheConnectionIsReportedAsLost) {
    m_plugin->ScanAPI()->AddMailbox("Accounting", "1234");
    MakeConnected();
    // The hook drops the connection silently during GetMailBox, and the wrong password makes
    // GetMailBox return nullptr. Because the server is then disconnected, the controller must
    // report a lost connection, not a refusal.
    m_plugin->ScanAPI()->m_duringGetMailBox = [this]() { m_plugin->m_server->SetStatus(VEQTypes::DISCONNECTED); };
    ASSERT_TRUE(m_controller->OpenMailbox("Accounting", "4321"));
    ASSERT_TRUE(WaitFinished());
    EXPECT_EQ(m_listener.m_operation, Operation::OPEN_MAILBOX);
    EXPECT_EQ(m_listener.m_outcome, Outcome::FAILED);
    EXPECT_FALSE(m_listener.Saw("mailbox refused Accounting"));
    EXPECT_TRUE(m_listener.Saw("lost Fake Controller (127.0.0.1) did not answer or closed the connection."));
    EXPECT_FALSE(m_controller->IsConnected());
}

TEST_F(ControllerTest, WorkPostedBeforeTheControllerGoesIsDropped) {
    MakeConnected();
    StartScan();
    const size_t reports = m_listener.m_events.size();
    // EmitScan joins its thread, so the CANCELLED event has already reached the controller before
    // the controller is destroyed.
    EmitScan(ScanEvent::CANCELLED, 41);  // posted, not yet run
    m_controller.reset();
    PumpBriefly();
    // Pumping after the reset must run nothing that reports.
    EXPECT_EQ(m_listener.m_events.size(), reports);
}

}  // namespace
