// The application's plug-in: it asks where to save before it starts, and
// saves the job as one file there.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <thread>

#include <wx/filename.h>

#include "ChooserPrompts.h"
#include "FakeDataSource.h"
#include "Plugin.h"
#include "TestSupport.h"
#include "WxTestApp.h"
#include "ZeltoSim.h"

namespace {

using veqfake::FakeMailBox;

// Only the id and the name are set; every other field keeps VEQScannedJob's default value.
VEQTypes::VEQScannedJob Job(int id, const wxString& name) {
    VEQTypes::VEQScannedJob job;
    job.m_id = id;
    job.m_name = name;
    return job;
}

// Each test gets a wx application and its own temporary folder, m_folder, for the paths the
// scripted chooser answers with.
class AppPluginTest : public testing::Test {
protected:
    void SetUp() override { veqfake::EnsureWxApp(); }
    veqtest::TempDir m_folder;
};

TEST_F(AppPluginTest, RetrievalAsksForTheJobsFormatsAndSavesItWhole) {
    // The fake job 7 offers three formats with TIFF as the default. The scripted answer chooses a
    // .tiff path with filter index 1, which is TIFF's position in that list.
    auto mailbox = std::make_shared<FakeMailBox>("Accounting");
    mailbox->AddJob(7, "Invoice", 2);
    mailbox->m_jobFormats[7] = {VEQTypes::PDF, VEQTypes::TIFF, VEQTypes::COMPACT_PDF};
    mailbox->m_defaultFormat = VEQTypes::TIFF;
    const wxString path = m_folder.Path() + "/Invoice.tiff";
    ScriptedPrompts prompts({{true, path, 1}});
    Plugin plugin;
    // A Plugin without a server is in neither plug-in nor driver mode.
    EXPECT_FALSE(plugin.IsPluginMode());
    EXPECT_FALSE(plugin.IsDriverMode());
    // 0 means the retrieval started.
    ASSERT_EQ(plugin.InitMailBoxRetrive(mailbox, Job(7, "Invoice")), 0);
    ASSERT_EQ(prompts.m_asked.size(), 1u);
    // The default format's extension is .tif, not the .tiff of the path the user later gives.
    EXPECT_EQ(prompts.m_asked[0].name, "Invoice.tif");
    // Each format adds a label|patterns pair in the mailbox's order. TIFF has two patterns, and
    // COMPACT_PDF repeats *.pdf.
    EXPECT_EQ(prompts.m_asked[0].wildcard, "PDF|*.pdf|TIFF|*.tif;*.tiff|COMPACT_PDF|*.pdf");
    // The preselected filter is the default format's index: TIFF is at 1.
    EXPECT_EQ(prompts.m_asked[0].filterIndex, 1);
    ASSERT_EQ(mailbox->Saves().size(), 1u);
    const veqfake::SaveRequest save = mailbox->Saves()[0];
    EXPECT_EQ(save.m_path, path);
    // The format is taken from the chosen filter index, and the save covers the whole document
    // starting at page 0 of job 7.
    EXPECT_EQ(save.m_attributes.m_format, VEQTypes::TIFF);
    EXPECT_EQ(save.m_attributes.m_pageIndex, 0);
    EXPECT_EQ(save.m_attributes.m_jobId, 7);
    EXPECT_TRUE(save.m_asynchronous);
    EXPECT_EQ(save.m_policy, MailBox::SAVE_DOCUMENTS_WHOLE);
    EXPECT_TRUE(plugin.OnDownloadCompleted());
}

// The controller's job name is proposed as a file name only once it cannot
// leave the folder the user is in, with the default format's extension.
TEST_F(AppPluginTest, TheProposedFileNameIsTheJobNameMadeSafe) {
    // The second case's "../../" becomes four underscores, so the proposed name has neither a
    // separator nor a "..".
    const struct {
        const char* job;
        const char* proposed;
    } cases[] = {
        {"Invoice", "Invoice.pdf"},
        {"../../outside/Scan", "____outside_Scan.pdf"},
        {"a/b", "a_b.pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.job);
        auto mailbox = std::make_shared<FakeMailBox>("Accounting");
        mailbox->AddJob(7, c.job, 1);
        mailbox->m_jobFormats[7] = {VEQTypes::PDF};
        ScriptedPrompts prompts({{false, wxString(), 0}});
        Plugin plugin;
        // 3 is the result when the chooser is cancelled; only the name that was proposed is
        // checked here.
        EXPECT_EQ(plugin.InitMailBoxRetrive(mailbox, Job(7, c.job)), 3);
        ASSERT_EQ(prompts.m_asked.size(), 1u);
        EXPECT_EQ(prompts.m_asked[0].name, c.proposed);
    }
}

TEST_F(AppPluginTest, RetrievalAnswersForEveryWayItCanEnd) {
    // Each row gives the conditions, the expected start result (0 started, 1 failed, 3 cancelled)
    // and how many times the chooser was shown.
    const struct {
        const char* name;
        bool hasMailbox;
        bool hasFormats;
        bool userChooses;
        bool saveAccepted;
        int result;
        size_t dialogs;
    } cases[] = {
        {"no mailbox", false, true, true, true, 1, 0},
        {"no formats for the job", true, false, true, true, 1, 0},
        {"user cancels", true, true, false, true, 3, 1},
        {"save refused", true, true, true, false, 1, 1},
        {"save queued", true, true, true, true, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto mailbox = std::make_shared<FakeMailBox>("Box");
        mailbox->AddJob(3, "Job", 1);
        if (!c.hasFormats) {
            // Job 3 stays listed but has no format to save as, so no chooser is shown.
            mailbox->m_jobFormats[3].clear();
        }
        mailbox->m_acceptSaves = c.saveAccepted;
        ScriptedPrompts prompts({{c.userChooses, m_folder.Path() + "/Job.pdf", 0}});
        Plugin plugin;
        // The no-mailbox case passes nullptr; the fake still exists so that Saves() can be read
        // below.
        EXPECT_EQ(plugin.InitMailBoxRetrive(c.hasMailbox ? mailbox : nullptr, Job(3, "Job")), c.result);
        EXPECT_EQ(prompts.m_asked.size(), c.dialogs);
        // The fake records a request whenever the chooser was answered, including the refused one,
        // for which the start still returns 1.
        EXPECT_EQ(mailbox->Saves().size(), c.userChooses && c.dialogs == 1 ? 1u : 0u);
    }
}

TEST_F(AppPluginTest, WithoutAServerNothingIsOffered) {
    ScriptedPrompts prompts({});
    Plugin plugin;
    // No SetServer was called, so the scan fails with 1 before any prompt appears.
    EXPECT_EQ(plugin.InitScan(VEQTypes::ScanInitiateAttributes()), 1);
    EXPECT_EQ(plugin.OnScanCompleted(), 0);
    EXPECT_TRUE(prompts.m_asked.empty());
}

class AppPluginServerTest : public AppPluginTest {
protected:
    void SetUp() override {
        AppPluginTest::SetUp();
        // Port 0 lets the system pick a free port; VELLORA_PORT passes that port on, so the
        // Plugin's logins reach this simulator.
        m_simulator.Start("127.0.0.1", 0);
        m_port = std::make_unique<veqtest::ScopedEnv>("VELLORA_PORT", std::to_string(m_simulator.Port()).c_str());
    }
    // Restores the variable before the next test's fixture sets it again.
    void TearDown() override { m_port.reset(); }

    zeltosim::Simulator m_simulator;
    std::unique_ptr<veqtest::ScopedEnv> m_port;
};

TEST_F(AppPluginServerTest, AServerIsKeptForItsAddressAndReplacedForAnother) {
    Plugin plugin;
    ASSERT_TRUE(plugin.SetServer("127.0.0.1"));
    std::shared_ptr<Server> first = plugin.GetServer();
    ASSERT_TRUE(plugin.SetServer("127.0.0.1"));
    EXPECT_EQ(plugin.GetServer(), first);
    // INIT_connectUTF8 is counted as the login call.
    EXPECT_EQ(m_simulator.CallCount("INIT_connectUTF8"), 1u) << "a connected server is not logged in again";

    first->Disconnect(false);
    // After a disconnect, the same address logs the same Server object in again, as a guest user.
    ASSERT_TRUE(plugin.SetServer("127.0.0.1"));
    EXPECT_EQ(plugin.GetServer(), first) << "the same server logs in again";
    EXPECT_EQ(m_simulator.CallCount("INIT_connectUTF8"), 2u);
    EXPECT_EQ(m_simulator.Calls("INIT_connectUTF8").back().Argument("user"), "guest");

    // Nothing answers on 127.0.0.2: the old server is logged out, the new one fails.
    EXPECT_FALSE(plugin.SetServer("127.0.0.2"));
    // The failed address still replaces the kept server, and the old one ends up disconnected.
    EXPECT_NE(plugin.GetServer(), first);
    EXPECT_EQ(first->GetServerStatus(), VEQTypes::DISCONNECTED);
}

TEST_F(AppPluginServerTest, AServerStillLoggingOutIsReplacedAndTheNewOneConnects) {
    Plugin plugin;
    ASSERT_TRUE(plugin.SetServer("127.0.0.1"));
    std::shared_ptr<Server> first = plugin.GetServer();
    m_simulator.Hang();  // the logout waits for an answer
    ASSERT_TRUE(first->Disconnect(true));
    ASSERT_TRUE(veqtest::WaitFor([&]() { return first->GetServerStatus() == VEQTypes::DISCONNECTING; }));
    // SetServer runs on its own thread so that this thread can release the simulator while the
    // call is in progress.
    std::future<bool> connected = std::async(std::launch::async, [&plugin]() { return plugin.SetServer("127.0.0.1"); });
    // Gives that call time to start while the first server is still DISCONNECTING.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    m_simulator.Resume();
    EXPECT_TRUE(connected.get());
    EXPECT_NE(plugin.GetServer(), first);
    EXPECT_EQ(plugin.GetServer()->GetServerStatus(), VEQTypes::CONNECTED);
}

TEST_F(AppPluginServerTest, AScanIsSavedAsOneFileWhereTheUserChose) {
    Plugin plugin;
    ASSERT_TRUE(plugin.SetServer("127.0.0.1"));
    std::shared_ptr<ScanAPIComponent> scanAPI = plugin.GetServer()->GetScanAPI();
    ASSERT_TRUE(scanAPI);
    const wxString path = m_folder.Path() + "/Scan.pdf";

    // Cancelling the chooser starts nothing.
    {
        // Lives only in this block, so the ScriptedPrompts made later is the one that answers the
        // next chooser.
        ScriptedPrompts cancel({{false, "", 0}});
        EXPECT_EQ(plugin.InitScan(VEQTypes::ScanInitiateAttributes()), 3);
        EXPECT_EQ(m_simulator.CallCount("SCAN_initiateScan"), 0u);
    }

    // These are written by signal handlers that may run on another thread and read by WaitFor
    // here, so they are atomic.
    std::atomic<bool> created{false};
    std::atomic<int> savedJob{0};
    std::atomic<bool> saveEnded{false};
    std::atomic<int> saveKind{-1};
    // scoped_connection disconnects at the end of the test, so the handlers cannot outlive the
    // locals they capture.
    boost::signals2::scoped_connection scans = scanAPI->m_scanEventSignal.connect(
        [&](ScanAPIComponent::VEQScanEvent event) {
            if (event.m_type == ScanAPIComponent::VEQScanEvent::CREATED) {
                savedJob = event.m_jobId;
                created = true;
            }
        });
    boost::signals2::scoped_connection saves = scanAPI->GetDefaultMailBox()->m_jobSaveSignal.connect(
        [&](MailBox::JobSaveEvent event) {
            // Any kind at or above COMPLETED ends the save; saveKind records which one, and only
            // COMPLETED passes below.
            if (event.m_eventKind >= MailBox::JobSaveEvent::COMPLETED) {
                saveKind = event.m_eventKind;
                saveEnded = true;
            }
        });
    ScriptedPrompts prompts({{true, path, 0}});
    ASSERT_EQ(plugin.InitScan(VEQTypes::ScanInitiateAttributes()), 0);
    ASSERT_EQ(prompts.m_asked.size(), 1u);
    // A new scan has no job name, so "Untitled.pdf" is proposed.
    EXPECT_EQ(prompts.m_asked[0].name, "Untitled.pdf");
    ASSERT_TRUE(veqtest::WaitFor([&]() { return created.load(); }, std::chrono::seconds(30)));
    ASSERT_EQ(plugin.OnScanCompleted(), 1);
    ASSERT_TRUE(veqtest::WaitFor([&]() { return saveEnded.load(); }, std::chrono::seconds(30)));
    EXPECT_EQ(saveKind, MailBox::JobSaveEvent::COMPLETED);
    const std::string content = veqtest::ReadFile(path.ToStdString());
    EXPECT_EQ(content.substr(0, 5), "%PDF-") << "one PDF with every page";
    // No numbered second file exists, so the pages were not split into separate files.
    EXPECT_FALSE(veqtest::FileExists(m_folder.Path() + "/Scan1.pdf"));
}

// A stored job of the demo controller whose listing names its default format
// twice: the dialog offers each format once, and choosing TIFF for the
// proposed PDF name saves TIFF data under a TIFF name.
TEST_F(AppPluginServerTest, ARetrievedJobIsSavedUnderTheNameOfTheChosenFormat) {
    Plugin plugin;
    ASSERT_TRUE(plugin.SetServer("127.0.0.1"));
    std::shared_ptr<ScanAPIComponent> scanAPI = plugin.GetServer()->GetScanAPI();
    ASSERT_TRUE(scanAPI);
    // The simulator's demo mailbox "Accounting", opened with its password.
    std::shared_ptr<MailBox> mailbox = scanAPI->GetMailBox("Accounting", "1234");
    ASSERT_TRUE(mailbox);
    std::shared_ptr<std::vector<VEQTypes::VEQScannedJob>> jobs = mailbox->GetAvailableScannedJobs();
    const auto job = std::find_if(jobs->begin(), jobs->end(),
                                  [](const VEQTypes::VEQScannedJob& each) { return each.m_name == "Receipts March"; });
    ASSERT_NE(job, jobs->end());

    std::atomic<bool> saveEnded{false};
    boost::signals2::scoped_connection saves =
        mailbox->m_jobSaveSignal.connect([&](MailBox::JobSaveEvent event) {
            if (event.m_eventKind >= MailBox::JobSaveEvent::COMPLETED) {
                saveEnded = true;
            }
        });
    // The path ends in .pdf, but filter 1 is TIFF.
    ScriptedPrompts prompts({{true, m_folder / "Receipts March.pdf", 1}});
    ASSERT_EQ(plugin.InitMailBoxRetrive(mailbox, *job), 0);
    ASSERT_EQ(prompts.m_asked.size(), 1u);
    EXPECT_EQ(prompts.m_asked[0].wildcard, "PDF|*.pdf|TIFF|*.tif;*.tiff|XPS|*.xps|COMPACT_XPS|*.xps");
    ASSERT_TRUE(veqtest::WaitFor([&]() { return saveEnded.load(); }, std::chrono::seconds(30)));
    // Only the .tif file exists: the .pdf name that was typed was never written.
    EXPECT_EQ(veqtest::FolderEntries(m_folder.Path()), std::vector<std::string>{"Receipts March.tif"});
    const std::string content = veqtest::ReadFile(m_folder / "Receipts March.tif");
    EXPECT_EQ(content.substr(0, 4), std::string("II*\0", 4)) << "TIFF data";
}

}  // namespace
