// The server object against a simulated controller: connection states and the
// status signal, login failures, lost connections, destruction while
// connected, the scan-component seam and the information a login reads.
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "FakeScanComponent.h"
#include "LocaleComponent.h"
#include "ServerTestSupport.h"
#include "VEQConfig.h"
#include "VEQDataSource.h"
#include "ZeltoServer.h"

using servertest::Counters;
using servertest::DemoWith;
using servertest::FakeCapability;
using servertest::ParseJson;
using servertest::ScopedFakeScanComponents;
using servertest::SimulatedController;
using servertest::StatusRecorder;

namespace {

// Casts the server the data source makes to ZeltoServer so tests can reach its pool, handle and
// time members. The address defaults to the loopback address the simulated controller serves.
std::shared_ptr<ZeltoServer> MakeServer(const wxString& address = "127.0.0.1") {
    return std::dynamic_pointer_cast<ZeltoServer>(VEQDataSource::Get().CreateServer(address));
}

// True while the SDK still knows the handle (a released one is refused as invalid).
bool HandleIsKnown(VelloraServerHandle* handle) {
    char* value = nullptr;
    // Reading a system dictionary entry works as a probe: any result other than
    // VELLORA_INVALID_HANDLE means the SDK still accepts the handle.
    const int result = QMVM_dictRead(handle, "WB3_SYSTEM", "QMVSYSVERNUM", &value, 0);
    // A value allocated by the read is freed whether or not the handle turned out valid.
    if (value) vellora_free(value);
    return result != VELLORA_INVALID_HANDLE;
}

TEST(ZeltoServer, ANewServerIsDisconnectedWithNothingToOffer) {
    std::shared_ptr<ZeltoServer> server = MakeServer();
    // Before any login the server is DISCONNECTED, offers no scan component or handle, hides no
    // column and reports version 0.
    EXPECT_EQ(server->GetServerStatus(), VEQTypes::DISCONNECTED);
    EXPECT_EQ(server->GetScanAPI(), nullptr);
    EXPECT_FALSE(server->IsScanSupported());
    EXPECT_EQ(server->GetServerhandle(), nullptr);
    EXPECT_FALSE(server->IsMailboxColumnHidden(Server::MAILBOX_COLUMN_SIZE));
    // Logging out with nothing connected is refused, both synchronously and as a queued job.
    EXPECT_FALSE(server->Disconnect(false));
    EXPECT_FALSE(server->Disconnect(true));
    EXPECT_EQ(server->GetServerInfo().m_version, 0);
}

TEST(ZeltoServer, AHostNameIsStoredAsItsNumericAddress) {
    EXPECT_EQ(MakeServer("localhost")->GetIP(), "127.0.0.1");
    EXPECT_EQ(MakeServer("127.0.0.5")->GetIP(), "127.0.0.5");
}

TEST(ZeltoServer, EachCreatedServerIsItsOwnObject) {
    std::shared_ptr<Server> first = VEQDataSource::Get().CreateServer("127.0.0.1");
    std::shared_ptr<Server> second = VEQDataSource::Get().CreateServer("127.0.0.1");
    EXPECT_NE(first, second);
    // A use count of 1 shows the data source keeps no reference of its own to the servers it
    // creates.
    EXPECT_EQ(first.use_count(), 1);
    // Each server owns a separate pool, so the jobs and signals of one never queue behind the
    // other's.
    EXPECT_NE(&std::dynamic_pointer_cast<ZeltoServer>(first)->GetPool(),
              &std::dynamic_pointer_cast<ZeltoServer>(second)->GetPool());
}

TEST(ZeltoServer, OnlyARealChangeOfStatusIsReported) {
    StatusRecorder recorder;
    std::shared_ptr<ZeltoServer> server = MakeServer();
    recorder.Attach(*server);
    // Setting DISCONNECTED on a disconnected server reports nothing, and neither does repeating
    // CONNECTING. Only the change to CONNECTING and the change back reach the recorder, as 0 and
    // 3.
    server->SetServerStatus(VEQTypes::DISCONNECTED);
    server->SetServerStatus(VEQTypes::CONNECTING);
    server->SetServerStatus(VEQTypes::CONNECTING);
    server->SetServerStatus(VEQTypes::DISCONNECTED);
    // Status signals are delivered through the server's pool, so draining it makes the recorder's
    // list complete before it is read.
    server->GetPool().wait(0);
    EXPECT_EQ(recorder.Sorted(), (std::vector<int>{0, 3}));
}

TEST(ZeltoServer, AsynchronousConnectReportsConnectingAndConnectedOnce) {
    SimulatedController controller;
    // An auto-login kept under the server's name moves to its address at login.
    VEQDataSource::Get().GetConfig()->SaveMailBoxAutoLogin("Zelto Studio", "Box", "pw");
    StatusRecorder recorder;
    std::shared_ptr<ZeltoServer> server = MakeServer();
    recorder.Attach(*server);

    EXPECT_TRUE(server->Connect("guest", "", true));
    // A queued login makes Connect return at once. Waiting for two reported statuses lets the job
    // run through to CONNECTED.
    ASSERT_TRUE(recorder.WaitForCount(2));
    server->GetPool().wait(0);
    EXPECT_EQ(recorder.Sorted(), (std::vector<int>{0, 1}));
    EXPECT_EQ(server->GetServerStatus(), VEQTypes::CONNECTED);
    EXPECT_EQ(server->GetConnectedUser(), "guest");

    const Server::ServerInfo info = server->GetServerInfo();
    EXPECT_EQ(info.m_ip, "127.0.0.1");
    // Name, model, version and kind come from the demo controller and are read during the login.
    EXPECT_EQ(info.m_name, "Zelto Studio");
    EXPECT_EQ(server->GetName(), "Zelto Studio");
    EXPECT_EQ(info.m_model, "Varda C550");
    EXPECT_EQ(info.m_version, 10);
    EXPECT_EQ(info.m_kind, 2);
    ASSERT_NE(server->GetLocaleComponent(), nullptr);
    EXPECT_EQ(server->GetLocaleComponent()->GetCurrentLanguageCanonicalName(), "en_US");

    wxString mailbox, password;
    EXPECT_TRUE(VEQDataSource::Get().GetConfig()->GetMailBoxAutoLogin("127.0.0.1", mailbox,
                                                                     password));
    EXPECT_FALSE(VEQDataSource::Get().GetConfig()->GetMailBoxAutoLogin("Zelto Studio", mailbox,
                                                                      password));
}

TEST(ZeltoServer, ASecondConnectBeforeTheFirstHasRunIsRefused) {
    SimulatedController controller;
    StatusRecorder recorder;
    std::shared_ptr<ZeltoServer> server = MakeServer();
    recorder.Attach(*server);

    EXPECT_TRUE(server->Connect("guest", "", true));
    // Until the first queued login has run, further connects are refused, queued or not. The
    // controller sees one INIT_connectUTF8, and the recorder sees one connecting and one
    // connected.
    EXPECT_FALSE(server->Connect("guest", "", true));
    EXPECT_FALSE(server->Connect("guest", "", false));
    server->GetPool().wait(0);
    EXPECT_EQ(controller.Sim().CallCount("INIT_connectUTF8"), 1u);
    EXPECT_EQ(recorder.Sorted(), (std::vector<int>{0, 1}));
    // Once the server is connected, another connect is refused as well.
    EXPECT_FALSE(server->Connect("guest", "", true)) << "connected already";
}

TEST(ZeltoServer, ConnectCalledFromManyThreadsAtOnceLogsInOnce) {
    SimulatedController controller;
    StatusRecorder recorder;
    std::shared_ptr<ZeltoServer> server = MakeServer();
    recorder.Attach(*server);
    std::atomic<int> accepted(0);
    std::vector<std::thread> callers;
    // Eight threads call Connect at once, half queued and half synchronous, and exactly one of
    // them is accepted.
    for (int i = 0; i < 8; ++i) {
        callers.emplace_back([&server, &accepted, i] {
            if (server->Connect("guest", "", i % 2 == 0)) ++accepted;
        });
    }
    for (std::thread& caller : callers) caller.join();
    // WaitFor polls until the accepted login, which may be a queued one, reaches CONNECTED.
    ASSERT_TRUE(veqtest::WaitFor(
        [&] { return server->GetServerStatus() == VEQTypes::CONNECTED; }));
    server->GetPool().wait(0);
    EXPECT_EQ(accepted.load(), 1);
    EXPECT_EQ(controller.Sim().CallCount("INIT_connectUTF8"), 1u);
    EXPECT_EQ(recorder.Sorted(), (std::vector<int>{0, 1}));
}

TEST(ZeltoServer, TheSettingsStayUsableWhileLoginsRecordTheServer) {
    SimulatedController controller;
    std::shared_ptr<VEQConfig> config = VEQDataSource::Get().GetConfig();
    std::shared_ptr<ZeltoServer> server = MakeServer();
    for (int round = 0; round < 5; ++round) {
        // Each round saves an auto-login under the server name, which the queued login then moves
        // to the address.
        config->SaveMailBoxAutoLogin("Zelto Studio", "Box", "pw");
        ASSERT_TRUE(server->Connect("guest", "", true));
        wxString mailbox, password;
        // While the login job runs on the pool, this thread keeps writing and reading the same
        // settings, so both sides use the configuration at once.
        while (server->GetServerStatus() != VEQTypes::CONNECTED) {
            config->SetValue("round", wxString::Format("%d", round), false);
            config->GetMailBoxAutoLogin("127.0.0.1", mailbox, password);
        }
        server->GetPool().wait(0);
        EXPECT_TRUE(config->GetMailBoxAutoLogin("127.0.0.1", mailbox, password));
        // Clearing the auto-login and logging out let the next round start from the same state.
        EXPECT_TRUE(config->ClearAutoLogin("127.0.0.1"));
        ASSERT_TRUE(server->Disconnect(false));
    }
}

TEST(ZeltoServer, SynchronousConnectAndDisconnectGoThroughEveryState) {
    SimulatedController controller;
    StatusRecorder recorder;
    std::shared_ptr<ZeltoServer> server = MakeServer();
    recorder.Attach(*server);

    // A synchronous connect and disconnect pass through all four states, recorded as 0 to 3. The
    // logout drops the handle and the locale component and sends one INIT_disconnect.
    ASSERT_TRUE(server->Connect("admin", "admin", false));
    EXPECT_EQ(server->GetServerStatus(), VEQTypes::CONNECTED);
    EXPECT_NE(server->GetServerhandle(), nullptr);
    ASSERT_TRUE(server->Disconnect(false));
    EXPECT_EQ(server->GetServerStatus(), VEQTypes::DISCONNECTED);
    EXPECT_EQ(server->GetServerhandle(), nullptr);
    EXPECT_EQ(server->GetLocaleComponent(), nullptr);
    server->GetPool().wait(0);
    EXPECT_EQ(recorder.Sorted(), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(controller.Sim().CallCount("INIT_disconnect"), 1u);
}

TEST(ZeltoServer, AsynchronousDisconnectReportsDisconnectingAndDisconnected) {
    SimulatedController controller;
    StatusRecorder recorder;
    std::shared_ptr<ZeltoServer> server = MakeServer();
    ASSERT_TRUE(server->Connect("guest", "", false));
    server->GetPool().wait(0);
    // The recorder is attached after the login, so it sees only the logout's two states.
    recorder.Attach(*server);

    EXPECT_TRUE(server->Disconnect(true));
    // A second queued logout is refused while the first is still pending.
    EXPECT_FALSE(server->Disconnect(true)) << "a logout is queued already";
    ASSERT_TRUE(recorder.WaitForCount(2));
    server->GetPool().wait(0);
    EXPECT_EQ(recorder.Sorted(), (std::vector<int>{2, 3}));
    EXPECT_EQ(controller.Sim().CallCount("INIT_disconnect"), 1u);
    // The server can log in again.
    EXPECT_TRUE(server->Connect("guest", "", false));
}

TEST(ZeltoServer, RefusedCredentialsEndInDisconnected) {
    SimulatedController controller;
    // One simulated controller serves both rounds, and each round makes a new server and recorder.
    for (const bool asynchronous : {false, true}) {
        StatusRecorder recorder;
        std::shared_ptr<ZeltoServer> server = MakeServer();
        recorder.Attach(*server);
        const bool result = server->Connect("admin", "wrong", asynchronous);
        // With a wrong password, a synchronous login returns false and a queued one returns true
        // at once. Either way the recorder sees connecting then disconnected, and no handle is
        // kept.
        EXPECT_EQ(result, asynchronous) << "only a queued login reports success at once";
        ASSERT_TRUE(recorder.WaitForCount(2)) << asynchronous;
        server->GetPool().wait(0);
        EXPECT_EQ(server->GetServerStatus(), VEQTypes::DISCONNECTED) << asynchronous;
        EXPECT_EQ(recorder.Sorted(), (std::vector<int>{0, 3})) << asynchronous;
        EXPECT_EQ(server->GetServerhandle(), nullptr);
        // The refusal leaves the server able to log in with the right password.
        EXPECT_TRUE(server->Connect("admin", "admin", false)) << "a later login is possible";
    }
}

TEST(ZeltoServer, ALoginToNothingListeningFails) {
    // The reserved loopback port has nothing listening. VELLORA_PORT points the SDK at it, and
    // VELLORA_TIMEOUT_MS caps the wait at one second.
    const veqtest::ReservedLoopbackPort dead;
    veqtest::ScopedEnv port("VELLORA_PORT", std::to_string(dead.Port()).c_str());
    veqtest::ScopedEnv timeout("VELLORA_TIMEOUT_MS", "1000");
    std::shared_ptr<ZeltoServer> server = MakeServer();
    EXPECT_FALSE(server->Connect("guest", "", false));
    EXPECT_EQ(server->GetServerStatus(), VEQTypes::DISCONNECTED);
    // TryConnect fails in the same way, and the server stays DISCONNECTED.
    EXPECT_FALSE(server->TryConnect(""));
}

TEST(ZeltoServer, AStoppedControllerIsReportedThroughTheMonitor) {
    StatusRecorder recorder;
    std::unique_ptr<SimulatedController> controller(new SimulatedController());
    std::shared_ptr<ZeltoServer> server = MakeServer();
    recorder.Attach(*server);
    ASSERT_TRUE(server->Connect("guest", "", false));
    VelloraServerHandle* handle = server->GetServerhandle();

    // The connection monitor notices the stopped controller and reports DISCONNECTED straight from
    // CONNECTED, so the recorder gets 0, 1 and 3 but no 2.
    controller->Sim().Stop();
    ASSERT_TRUE(recorder.WaitForCount(3));
    server->GetPool().wait(0);
    EXPECT_EQ(recorder.Sorted(), (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(server->GetServerStatus(), VEQTypes::DISCONNECTED);
    // Once the connection has been reported lost, a logout is refused.
    EXPECT_FALSE(server->Disconnect(false));

    // The destructor releases what the lost connection left behind.
    server.reset();
    // Here the handle the lost connection left behind is released by the destructor, after which
    // the SDK no longer knows it.
    EXPECT_FALSE(HandleIsKnown(handle));
}

TEST(ZeltoServer, TheNextLoginReleasesWhatALostConnectionLeft) {
    SimulatedController controller;
    ScopedFakeScanComponents components(std::make_shared<FakeCapability>(true));
    StatusRecorder recorder;
    std::shared_ptr<ZeltoServer> server = MakeServer();
    recorder.Attach(*server);
    ASSERT_TRUE(server->Connect("guest", "", false));
    VelloraServerHandle* lostHandle = server->GetServerhandle();
    ASSERT_NE(server->GetScanAPI(), nullptr);

    // Dropping the connections on the controller side makes the monitor report the loss as a third
    // recorded status.
    controller.Sim().DropConnections();
    ASSERT_TRUE(recorder.WaitForCount(3));
    EXPECT_EQ(server->GetServerStatus(), VEQTypes::DISCONNECTED);

    // This login gets no scan session: nothing of the lost one may remain.
    controller.Sim().InjectResult("SCAN_openSession", VELLORA_GENERAL_FAILURE);
    ASSERT_TRUE(server->Connect("guest", "", false));
    EXPECT_FALSE(HandleIsKnown(lostHandle));
    EXPECT_NE(server->GetServerhandle(), lostHandle);
    EXPECT_TRUE(HandleIsKnown(server->GetServerhandle()));
    EXPECT_EQ(server->GetScanAPI(), nullptr);
    EXPECT_FALSE(server->IsScanSupported());
    // alive counts fake scan components not yet destroyed, so 0 means the component of the lost
    // login was freed.
    EXPECT_EQ(Counters().alive.load(), 0);
}

TEST(ZeltoServer, DestroyingAConnectedServerLogsOutBeforeItsPoolEnds) {
    SimulatedController controller;
    StatusRecorder recorder;  // outlives the server: its slots run until the end
    std::shared_ptr<ZeltoServer> server = MakeServer();
    recorder.Attach(*server);
    ASSERT_TRUE(server->Connect("guest", "", true));
    VelloraServerHandle* handle = nullptr;
    // The handle is read on each poll, so it holds the value from the moment the queued login
    // finished.
    ASSERT_TRUE(veqtest::WaitFor([&] {
        handle = server->GetServerhandle();
        return server->GetServerStatus() == VEQTypes::CONNECTED;
    }));

    // Dropping the last pointer runs the destructor, which logs out and reports DISCONNECTING and
    // DISCONNECTED before its pool ends. That is why all four statuses are recorded without
    // waiting on the pool.
    server.reset();
    EXPECT_EQ(recorder.Sorted(), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(controller.Sim().CallCount("INIT_disconnect"), 1u);
    EXPECT_FALSE(HandleIsKnown(handle));
}

TEST(ZeltoServer, DestroyingAServerRunsItsQueuedLoginFirst) {
    SimulatedController controller;
    StatusRecorder recorder;
    std::shared_ptr<ZeltoServer> server = MakeServer();
    recorder.Attach(*server);
    ASSERT_TRUE(server->Connect("guest", "", true));
    server.reset();  // the queued login runs, then the destructor logs out
    // The destructor runs the queued login first, so the controller sees one connect and one
    // disconnect, and the recorder sees all four statuses.
    EXPECT_EQ(recorder.Sorted(), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(controller.Sim().CallCount("INIT_connectUTF8"), 1u);
    EXPECT_EQ(controller.Sim().CallCount("INIT_disconnect"), 1u);
}

TEST(ZeltoServer, ByDefaultALoginMakesTheScanComponentOfTheServer) {
    SimulatedController controller;
    std::shared_ptr<ZeltoServer> server = MakeServer();
    ASSERT_TRUE(server->Connect("guest", "", false));
    // With no factory set, a login makes a scan component that reports a capability and enables
    // scanning, and the logout drops it.
    ASSERT_NE(server->GetScanAPI(), nullptr);
    ASSERT_NE(server->GetScanAPI()->GetScannerCapability(), nullptr);
    EXPECT_TRUE(server->IsScanSupported());
    ASSERT_TRUE(server->Disconnect(false));
    EXPECT_EQ(server->GetScanAPI(), nullptr);
}

TEST(ZeltoServer, AFactoryThatMakesNoComponentLeavesTheServerWithoutScanning) {
    SimulatedController controller;
    // The factory is called with the server at login. Returning nullptr leaves the server without
    // a scan component while the login still succeeds.
    ZeltoServer::SetScanComponentFactory([](ZeltoServer&) { return nullptr; });
    std::shared_ptr<ZeltoServer> server = MakeServer();
    ASSERT_TRUE(server->Connect("guest", "", false));
    EXPECT_EQ(server->GetScanAPI(), nullptr);
    EXPECT_FALSE(server->IsScanSupported());
    EXPECT_TRUE(server->Disconnect(false));
    // Setting nullptr clears the empty factory set above so that it does not reach servers made
    // later.
    ZeltoServer::SetScanComponentFactory(nullptr);
}

TEST(ZeltoServer, ScanningFollowsTheCapabilityOfTheComponentMade) {
    SimulatedController controller;
    struct Case {
        const char* name;
        std::shared_ptr<ScannerCapability> capability;
        bool supported;
    };
    // IsScanSupported follows the component's capability. A capability with scans enabled gives
    // true; one with scans disabled, or none at all, gives false, though the component is still
    // made.
    const Case cases[] = {
        {"scans enabled", std::make_shared<FakeCapability>(true), true},
        {"scans disabled", std::make_shared<FakeCapability>(false), false},
        {"no capability", nullptr, false},
    };
    for (const Case& c : cases) {
        // ScopedFakeScanComponents installs a factory of fake components with this case's
        // capability for the scope of one case.
        ScopedFakeScanComponents components(c.capability);
        std::shared_ptr<ZeltoServer> server = MakeServer();
        ASSERT_TRUE(server->Connect("guest", "", false)) << c.name;
        ASSERT_NE(server->GetScanAPI(), nullptr) << c.name;
        EXPECT_EQ(server->IsScanSupported(), c.supported) << c.name;

        const int cancelledBefore = Counters().cancelled.load();
        ASSERT_TRUE(server->Disconnect(false)) << c.name;
        // Logging out cancels the component once, drops it and leaves no fake component alive.
        EXPECT_EQ(Counters().cancelled.load(), cancelledBefore + 1) << c.name;
        EXPECT_EQ(server->GetScanAPI(), nullptr) << c.name;
        EXPECT_EQ(Counters().alive.load(), 0) << c.name;
        EXPECT_FALSE(server->IsScanSupported()) << c.name;
    }
}

TEST(ZeltoServer, EachLoginMakesANewScanComponent) {
    SimulatedController controller;
    ScopedFakeScanComponents components(std::make_shared<FakeCapability>(true));
    std::shared_ptr<ZeltoServer> server = MakeServer();
    const int madeBefore = Counters().made.load();
    ASSERT_TRUE(server->Connect("guest", "", false));
    std::shared_ptr<ScanAPIComponent> first = server->GetScanAPI();
    ASSERT_TRUE(server->Disconnect(false));
    ASSERT_TRUE(server->Connect("guest", "", false));
    EXPECT_NE(server->GetScanAPI(), first);
    // Two logins make two components, and the second is a different object from the first.
    EXPECT_EQ(Counters().made.load(), madeBefore + 2);
}

TEST(ZeltoServer, AServerWithoutScanningMakesNoScanComponent) {
    // The fixture tells the server scanning is not offered, so the login succeeds without calling
    // the factory, and made does not grow.
    SimulatedController controller(DemoWith(ParseJson(R"({"scanning": {"offered": false}})")));
    ScopedFakeScanComponents components(std::make_shared<FakeCapability>(true));
    std::shared_ptr<ZeltoServer> server = MakeServer();
    const int madeBefore = Counters().made.load();
    ASSERT_TRUE(server->Connect("guest", "", false));
    EXPECT_EQ(server->GetServerStatus(), VEQTypes::CONNECTED);
    EXPECT_EQ(server->GetScanAPI(), nullptr);
    EXPECT_FALSE(server->IsScanSupported());
    EXPECT_EQ(Counters().made.load(), madeBefore);
}

TEST(ZeltoServer, TryConnectReadsTheInformationWithoutChangingTheState) {
    SimulatedController controller;
    StatusRecorder recorder;
    std::shared_ptr<ZeltoServer> server = MakeServer();
    recorder.Attach(*server);
    // TryConnect logs in as guest whatever argument it is given, reads the server information and
    // logs out again. It sends no signals and does not change the status.
    EXPECT_TRUE(server->TryConnect("ignored"));
    server->GetPool().wait(0);
    EXPECT_TRUE(recorder.Statuses().empty());
    EXPECT_EQ(server->GetServerStatus(), VEQTypes::DISCONNECTED);
    EXPECT_EQ(server->GetServerhandle(), nullptr);
    EXPECT_EQ(server->GetName(), "Zelto Studio");
    EXPECT_EQ(server->GetServerInfo().m_model, "Varda C550");
    const std::vector<zeltosim::CallRecord> logins = controller.Sim().Calls("INIT_connectUTF8");
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].Argument("user"), "guest");
    // One INIT_disconnect follows the single login.
    EXPECT_EQ(controller.Sim().CallCount("INIT_disconnect"), 1u);
}

TEST(ZeltoServer, VersionAndKindFollowTheDictionaryAndTheFeatures) {
    struct Case {
        const char* dictionary;  // the "WB3_SYSTEM" entries
        const char* features;
        long version;
        int kind;
    };
    // QMVSYSVERNUM is read first, and QMVSYSVER is used when it is empty or missing. The leading
    // number counts, so "10.2 build 5" gives 10, " 8" gives 8 and "beta" gives 0.
    const Case cases[] = {
        {R"({"QMVSYSVERNUM": "10"})", R"({"ZeltoMorvane": "1"})", 10, 2},
        {R"({"QMVSYSVERNUM": "11"})", R"({"ZeltoKesti": "3"})", 11, 2},
        {R"({"QMVSYSVERNUM": "12"})", R"({"ZeltoMorvane": "0", "ZeltoKesti": "0"})", 12, 0},
        {R"({"QMVSYSVERNUM": "10"})", R"({"zeltomorvane": "1"})", 10, 0},
        {R"({"QMVSYSVERNUM": "10"})", R"({"ZeltoMorvane": "2 builds"})", 10, 2},
        {R"({"QMVSYSVERNUM": "", "QMVSYSVER": "10.2 build 5"})", "{}", 10, 0},
        {R"({"QMVSYSVER": "10.2"})", "{}", 10, 0},
        {R"({"QMVSYSVER": "9.0.1"})", R"({"ZeltoMorvane": "1"})", 9, 1},
        {R"({"QMVSYSVER": " 8"})", "{}", 8, 1},
        {R"({"QMVSYSVERNUM": "beta"})", "{}", 0, 1},
        {"{}", "{}", 0, 1},
    };
    // In these cases versions 8, 9 and 0 give kind 1 whatever the features. From 10 up, kind is 2
    // when ZeltoMorvane or ZeltoKesti reads as a nonzero number ("2 builds" counts), and 0
    // otherwise. Feature names must match in case, so zeltomorvane gives 0.
    for (const Case& c : cases) {
        Json::Value changes(Json::objectValue);
        // Each case replaces the WB3_SYSTEM dictionary and the feature list of the demo fixture,
        // and a fresh controller serves them.
        changes["dictionary"]["WB3_SYSTEM"] = ParseJson(c.dictionary);
        changes["features"] = ParseJson(c.features);
        SimulatedController controller(DemoWith(changes));
        std::shared_ptr<ZeltoServer> server = MakeServer();
        // TryConnect is enough here because it reads the version and kind checked below.
        ASSERT_TRUE(server->TryConnect("")) << c.dictionary;
        EXPECT_EQ(server->GetServerInfo().m_version, c.version) << c.dictionary << c.features;
        EXPECT_EQ(server->GetServerInfo().m_kind, c.kind) << c.dictionary << c.features;
    }
}

TEST(ZeltoServer, OnlyTheSizeColumnCanBeHiddenAndOnlyByYes) {
    struct Case {
        const char* dictionary;
        bool hidden;
    };
    // YES hides the size column in any letter case, but not with a trailing space, and a missing
    // entry leaves it shown. The name and date columns stay shown in every case.
    const Case cases[] = {
        {R"({"VEQ_SIZE_COLUMN_HIDE": "YES"})", true},
        {R"({"VEQ_SIZE_COLUMN_HIDE": "yes"})", true},
        {R"({"VEQ_SIZE_COLUMN_HIDE": "NO"})", false},
        {R"({"VEQ_SIZE_COLUMN_HIDE": "YES "})", false},
        {"{}", false},
    };
    for (const Case& c : cases) {
        Json::Value changes(Json::objectValue);
        changes["dictionary"]["WB3_SYSTEM"] = ParseJson(c.dictionary);
        SimulatedController controller(DemoWith(changes));
        std::shared_ptr<ZeltoServer> server = MakeServer();
        ASSERT_TRUE(server->Connect("guest", "", false));
        EXPECT_EQ(server->IsMailboxColumnHidden(Server::MAILBOX_COLUMN_SIZE), c.hidden)
            << c.dictionary;
        EXPECT_FALSE(server->IsMailboxColumnHidden(Server::MAILBOX_COLUMN_NAME)) << c.dictionary;
        EXPECT_FALSE(server->IsMailboxColumnHidden(Server::MAILBOX_COLUMN_DATE)) << c.dictionary;
    }
}

TEST(ZeltoServer, TheZoneOffsetIsFoundInTheServerTime) {
    struct Case {
        const char* time;
        int difference;
    };
    // The result is in minutes with the sign reversed. +0530 is 5×60+30 = 330 minutes ahead, which
    // gives -330, and -0030 gives 30. A time with no zone, an empty string and nullptr all give 0.
    const Case cases[] = {
        {"2024-05-01 10:00:00 +0530", -330}, {"2024-05-01 10:00:00 -0800", 480},
        {"Wed May 1 10:00:00 2024 +1300", -780}, {"10:00 -1200", 720},
        {"10:00 -0030", 30},                  {"10:00 +0000", 0},
        {"2024-05-01 10:00:00", 0},           {"", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZeltoServer::GetTimeZoneDif(c.time), c.difference) << c.time;
    }
    EXPECT_EQ(ZeltoServer::GetTimeZoneDif(nullptr), 0);
}

TEST(ZeltoServer, TheTimeAdjustmentComparesTheLocalAndTheServerZone) {
    struct Case {
        const char* localZone;  // POSIX zones without daylight saving time
        const char* serverTime;
        int adjustment;
    };
    // The adjustment is in seconds, the server zone minus the local one. UTC0 against +0530 gives
    // 330×60 = 19800, and JST-9 (540 minutes ahead) against +0530 gives (330−540)×60 = -12600. A
    // server time with no zone counts as offset 0, so JST-9 gives -32400.
    const Case cases[] = {
        {"UTC0", "10:00:00 +0530", 19800},
        {"UTC0", "10:00:00 -0800", -28800},
        {"JST-9", "10:00:00 +0530", -12600},
        {"PST8", "10:00:00 -0800", 0},
        {"JST-9", "10:00:00", -32400},
    };
    std::shared_ptr<ZeltoServer> server = MakeServer();
    for (const Case& c : cases) {
        veqtest::ScopedEnv zone("TZ", c.localZone);
        // tzset makes the C library read the TZ value just set.
        tzset();
        server->SetTimeAdjustment(c.serverTime);
        EXPECT_EQ(server->GetTimeAdjustment(), c.adjustment) << c.localZone << " " << c.serverTime;
    }
    // Each ScopedEnv restores TZ at the end of its iteration; this call makes the C library read
    // the restored value.
    tzset();
}

TEST(ZeltoServer, ALoginTakesTheTimeAdjustmentFromTheServer) {
    // The controller answers with zone +0530. With local zone UTC0, the login sets the adjustment
    // to 19800, where a new server starts at 0.
    SimulatedController controller(DemoWith(ParseJson(R"({"timeZone": "+0530"})")));
    veqtest::ScopedEnv zone("TZ", "UTC0");
    tzset();
    std::shared_ptr<ZeltoServer> server = MakeServer();
    EXPECT_EQ(server->GetTimeAdjustment(), 0);
    ASSERT_TRUE(server->Connect("guest", "", false));
    EXPECT_EQ(server->GetTimeAdjustment(), 19800);
}

}  // namespace

// A refused listing leaves the connection as it was, while one the controller never answers marks
// it lost and the server DISCONNECTED.
TEST(ZeltoServer, AnUnansweredRequestCountsAsALostConnectionARefusalDoesNot) {
    const struct {
        const char* name;
        bool hang;
        const char* password;
        int status;
    } cases[] = {
        {"refused password", false, "wrong", VEQTypes::CONNECTED},
        {"hung controller", true, "1234", VEQTypes::DISCONNECTED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedController controller;
        std::shared_ptr<ZeltoServer> server = MakeServer();
        ASSERT_TRUE(server->Connect("guest", "", false));
        std::shared_ptr<ScanAPIComponent> scanAPI = server->GetScanAPI();
        ASSERT_NE(scanAPI, nullptr);
        if (c.hang) {
            // Hang makes the controller stop answering, so the listing below waits until the SDK
            // gives up.
            controller.Sim().Hang();
        }
        EXPECT_EQ(scanAPI->GetMailBox("Accounting", c.password), nullptr);
        EXPECT_EQ(server->GetServerStatus(), c.status);
        // Resume lets the controller answer again before the fresh login or the next case.
        controller.Sim().Resume();
        // After a lost connection the next login works again.
        if (c.status == VEQTypes::DISCONNECTED) {
            EXPECT_TRUE(server->Connect("guest", "", false));
            ASSERT_NE(server->GetScanAPI(), nullptr);
            EXPECT_NE(server->GetScanAPI()->GetMailBox("Accounting", "1234"), nullptr);
        }
    }
}

// A quitting process ends its connections at once: a listing waiting on a
// controller that stopped answering fails now, and so does everything the
// server's destruction still asks, instead of each waiting out the time-out.
TEST(ZeltoServer, AbortedConnectionsStopWaitingOnAHungController) {
    SimulatedController controller;
    // A two-minute time-out makes any wait on the hung controller far longer than the twenty
    // seconds the checks allow, so passing shows the abort ended the waits.
    veqtest::ScopedEnv patient("VELLORA_TIMEOUT_MS", "120000");
    std::shared_ptr<ZeltoServer> server = MakeServer();
    ASSERT_TRUE(server->Connect("guest", "", false));
    std::shared_ptr<ScanAPIComponent> scanAPI = server->GetScanAPI();
    ASSERT_NE(scanAPI, nullptr);
    controller.Sim().Hang();

    std::atomic<bool> started{false};
    std::atomic<bool> listed{false};
    std::thread listing([&] {
        started = true;
        scanAPI->GetMailBox("Accounting", "1234");
        listed = true;
    });
    // Whether the listing already waits for its answer or is about to ask,
    // it must not wait out the time-out once the connection is aborted.
    ASSERT_TRUE(veqtest::WaitFor([&] { return started.load(); }));

    // AbortConnections is called on the class, not on the server. After it, the listing returns
    // and the server has no handle left.
    VEQDataSource::AbortConnections();
    EXPECT_TRUE(veqtest::WaitFor([&] { return listed.load(); }, std::chrono::seconds(20)));
    EXPECT_EQ(server->GetServerhandle(), nullptr);
    std::atomic<bool> destroyed{false};
    // Destruction runs on its own thread so that a wait on the hung controller shows as a missed
    // deadline instead of a stuck test.
    std::thread destruction([&] {
        scanAPI.reset();
        server.reset();
        destroyed = true;
    });
    EXPECT_TRUE(veqtest::WaitFor([&] { return destroyed.load(); }, std::chrono::seconds(20)));
    controller.Sim().Resume();  // lets whatever still waits go, so that the threads end
    listing.join();
    destruction.join();
}

// Once a call finds the controller not answering, the connection is known
// lost: releasing it (scan cancel and session close, locale session close,
// the goodbye) asks the controller nothing more, where each question would
// wait out the time-out. A logout that meets a hung controller waits for its
// first question only. The ceiling is what its questions cost and half a
// time-out: a release that asked one more would wait a whole time-out more.
TEST(ZeltoServer, NothingMoreIsAskedOfAConnectionKnownLost) {
    // With a ten-second time-out, each case may wait one whole time-out for each question it must
    // still ask, plus half of one.
    constexpr std::chrono::seconds kTimeOut(10);
    const struct {
        const char* name;
        bool lostBefore;  // a listing finds the connection lost first
        int questions;    // those the release or logout waits for
    } cases[] = {
        {"released after a lost call", true, 0},
        {"logged out while hung", false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedController controller;
        veqtest::ScopedEnv timeOut("VELLORA_TIMEOUT_MS",
                                   std::to_string(std::chrono::milliseconds(kTimeOut).count()).c_str());
        std::shared_ptr<ZeltoServer> server = MakeServer();
        ASSERT_TRUE(server->Connect("guest", "", false));
        std::shared_ptr<ScanAPIComponent> scanAPI = server->GetScanAPI();
        ASSERT_NE(scanAPI, nullptr);
        controller.Sim().Hang();
        // A listing on the hung controller fails first, leaving the server DISCONNECTED and the
        // connection marked lost before the release starts.
        if (c.lostBefore) {
            EXPECT_EQ(scanAPI->GetMailBox("Accounting", "1234"), nullptr);
            ASSERT_EQ(server->GetServerStatus(), VEQTypes::DISCONNECTED);
            ASSERT_TRUE(server->IsConnectionLost());
        }
        std::atomic<bool> released{false};
        // The logout, when the connection was not lost before, the release of the scan component
        // and the destruction all run here, timed from the main thread.
        std::thread release([&] {
            if (!c.lostBefore) {
                server->Disconnect(false);
            }
            scanAPI.reset();
            server.reset();
            released = true;
        });
        // That gives 0×10 + 5 = 5 seconds when the connection was already known lost, and 1×10 + 5
        // = 15 seconds for a logout that meets the hang.
        EXPECT_TRUE(veqtest::WaitFor([&] { return released.load(); }, c.questions * kTimeOut + kTimeOut / 2))
            << "the release waits on the lost connection";
        controller.Sim().Resume();  // lets what still waits go, so that the thread ends
        release.join();
    }
}
