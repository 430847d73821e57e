// Credential checks and the server locale, against a simulated controller.
#include <memory>

#include <gtest/gtest.h>
#include <wx/intl.h>
#include <wx/log.h>

#include "FakeScanComponent.h"
#include "LocaleComponent.h"
#include "ServerTestSupport.h"
#include "VEQDataSource.h"
#include "ZeltoServer.h"
#include "ZeltoServerAuthenticator.h"

using servertest::DemoWith;
using servertest::FakeCapability;
using servertest::ParseJson;
using servertest::SimulatedController;

namespace {

// The demo controller with engine boxes: user eve owns the box EveBox.
Json::Value EngineBoxFixture(const char* userAuthentication) {
    // The overrides passed to DemoWith turn engine boxes on with one user, eve, whose password is
    // pw. The rest of the fixture comes from the demo controller.
    Json::Value fixture = DemoWith(ParseJson(R"({
        "engineBoxes": {"enabled": true, "users": [{"name": "eve", "password": "pw"}]}
    })"));
    // This is set after the merge so each test chooses the controller's kind of user login. The
    // tests here use INTERNAL and NONE.
    fixture["engineBoxes"]["userAuthentication"] = userAuthentication;
    Json::Value box = ParseJson(R"({"name": "EveBox", "password": "bp", "engineUser": "eve"})");
    // EveBox, with password bp, joins the demo's mailbox list, and its engineUser field ties it to
    // eve.
    fixture["mailboxes"].append(box);
    return fixture;
}

// Each test logs in as guest to a fresh simulated controller. It then builds the authenticator
// from the server and a fake capability whose flags the test can change between calls.
class AuthenticatorTest : public ::testing::Test {
protected:
    void Connect(const Json::Value& fixture) {
        // The simulated controller is made before the server so that the login below reaches it.
        m_controller.reset(new SimulatedController(fixture));
        m_server = std::dynamic_pointer_cast<ZeltoServer>(
            VEQDataSource::Get().CreateServer("127.0.0.1"));
        ASSERT_TRUE(m_server->Connect("guest", "", false));
        // The fixture keeps its own pointer to the capability, so a test can flip the engine box
        // and authentication flags after the authenticator already holds it.
        m_capability = std::make_shared<FakeCapability>(true);
        m_authenticator.reset(new ZeltoServerAuthenticator(m_server.get(), m_capability));
        // Clearing the call log here means every count and record a test reads belongs to the
        // authenticator alone, not to the login.
        m_controller->Sim().ClearCalls();
    }
    // Counts how often the simulated controller saw the named SDK function since Connect cleared
    // the log.
    size_t Calls(const char* function) { return m_controller->Sim().CallCount(function); }

    std::unique_ptr<SimulatedController> m_controller;
    std::shared_ptr<ZeltoServer> m_server;
    std::shared_ptr<FakeCapability> m_capability;
    std::unique_ptr<ZeltoServerAuthenticator> m_authenticator;
};

TEST_F(AuthenticatorTest, MailboxIdsAreLookedUpOnlyForDomainNames) {
    Connect(zeltosim::DemoFixture());
    // A plain mailbox name comes back unchanged, and so does a domain prefix with no user after
    // the backslash. The next check shows that neither asks the controller.
    EXPECT_EQ(m_authenticator->GetMailboxID("Accounting"), "Accounting");
    EXPECT_EQ(m_authenticator->GetMailboxID("STUDIO\\"), "STUDIO\\");
    EXPECT_EQ(Calls("AUTH_getAuthIDEx"), 0u);
    // STUDIO\alice is split at the backslash into user and domain for AUTH_getAuthIDEx, and the
    // controller answers with the mailbox id Studio.
    EXPECT_EQ(m_authenticator->GetMailboxID("STUDIO\\alice"), "Studio");
    // OTHER\bob is looked up too, which makes the second recorded call, but with no match the name
    // comes back as given.
    EXPECT_EQ(m_authenticator->GetMailboxID("OTHER\\bob"), "OTHER\\bob");
    const std::vector<zeltosim::CallRecord> calls = m_controller->Sim().Calls("AUTH_getAuthIDEx");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].Argument("user"), "alice");
    EXPECT_EQ(calls[0].Argument("domain"), "STUDIO");
    EXPECT_EQ(calls[0].Argument("kind"), "5");
}

TEST_F(AuthenticatorTest, MailboxPasswordsAreCheckedAgainstTheMailboxList) {
    Connect(zeltosim::DemoFixture());
    // In these checks 0 is the accepted result and 2 the refusal; the demo's Accounting box takes
    // password 1234.
    EXPECT_EQ(m_authenticator->AuthenticateMilboxNamePassword("Accounting", "1234"), 0);
    EXPECT_EQ(m_authenticator->AuthenticateMilboxNamePassword("Accounting", "wrong"), 2);
    // An empty name with an empty password is accepted, while an unknown name is refused even with
    // an empty password.
    EXPECT_EQ(m_authenticator->AuthenticateMilboxNamePassword("", ""), 0);
    EXPECT_EQ(m_authenticator->AuthenticateMilboxNamePassword("Missing", ""), 2);
    // A domain name reaches the server as the mailbox id it stands for.
    EXPECT_EQ(m_authenticator->AuthenticateMilboxNamePassword("STUDIO\\alice", ""), 0);
}

// Only an unknown mailbox or a wrong password is a refusal; a listing the
// controller fails for another reason says nothing about the password.
TEST_F(AuthenticatorTest, AListingThatFailsOtherwiseIsNoRefusal) {
    Connect(zeltosim::DemoFixture());
    for (int result : {VELLORA_GENERAL_FAILURE, VELLORA_PROTOCOL_ERROR, VELLORA_OUT_OF_MEMORY}) {
        SCOPED_TRACE(result);
        // Each injected result is used up by the next listing, which is why the call after the
        // loop is accepted again.
        m_controller->Sim().InjectResult("SCAN_getJobListInMailbox", result);
        // The result is FAILED, not the refusal code, because the listing never said whether the
        // password matched.
        EXPECT_EQ(m_authenticator->AuthenticateMilboxNamePassword("Accounting", "1234"),
                  ServerAuthenticator::FAILED);
    }
    EXPECT_EQ(m_authenticator->AuthenticateMilboxNamePassword("Accounting", "1234"),
              ServerAuthenticator::ACCEPTED);
}

TEST_F(AuthenticatorTest, EngineUsersAreRefusedWithoutEngineBoxesOrAName) {
    Connect(EngineBoxFixture("INTERNAL"));
    // With engine boxes off, eve is refused even with her right password.
    m_capability->m_engineBox = false;
    EXPECT_EQ(m_authenticator->AuthenticateEngineUserNamePassword("eve", "pw"), 2);
    m_capability->m_engineBox = true;
    m_capability->m_engineAuthentication = true;
    // An empty user name is refused under engine authentication here and under account tracking
    // below.
    EXPECT_EQ(m_authenticator->AuthenticateEngineUserNamePassword("", "pw"), 2);
    m_capability->m_engineAuthentication = false;
    m_capability->m_accountTrack = true;
    EXPECT_EQ(m_authenticator->AuthenticateEngineUserNamePassword("", "pw"), 2);
    // None of these refusals reached the controller; each was decided from the capability and the
    // name alone.
    EXPECT_EQ(Calls("SCAN_getBoxListInEngineBox"), 0u);
}

TEST_F(AuthenticatorTest, EngineUsersLogInByTheServersKindOfLogin) {
    Connect(EngineBoxFixture("INTERNAL"));
    m_capability->m_engineBox = true;
    m_capability->m_engineAuthentication = true;
    // Under engine authentication the controller checks eve's password: pw passes and bad is
    // refused.
    EXPECT_EQ(m_authenticator->AuthenticateEngineUserNamePassword("eve", "pw"), 0);
    EXPECT_EQ(m_authenticator->AuthenticateEngineUserNamePassword("eve", "bad"), 2);
    m_capability->m_engineAuthentication = false;
    m_capability->m_accountTrack = true;
    // Switching to account tracking makes the third listing. The records below show that the two
    // modes send different filter arguments, and this one carries the user eve.
    EXPECT_EQ(m_authenticator->AuthenticateEngineUserNamePassword("eve", "pw"), 0);
    const std::vector<zeltosim::CallRecord> calls =
        m_controller->Sim().Calls("SCAN_getBoxListInEngineBox");
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].Argument("filter"), "(none)");
    EXPECT_EQ(calls[2].Argument("filter"), "");
    EXPECT_EQ(calls[2].Argument("user"), "eve");
}

TEST_F(AuthenticatorTest, WithoutAUserLoginTheGivenCredentialsAreNotSent) {
    Connect(EngineBoxFixture("NONE"));
    m_capability->m_engineBox = true;
    // With the controller's user authentication set to NONE, any name and password are accepted.
    // The single listing carries an empty user and password rather than the ones given.
    EXPECT_EQ(m_authenticator->AuthenticateEngineUserNamePassword("anyone", "anything"), 0);
    const std::vector<zeltosim::CallRecord> calls =
        m_controller->Sim().Calls("SCAN_getBoxListInEngineBox");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Argument("user"), "");
    EXPECT_EQ(calls[0].Argument("password"), "");
}

TEST_F(AuthenticatorTest, EngineBoxesNeedTheirOwnersLoginAndPassword) {
    Connect(EngineBoxFixture("INTERNAL"));
    // A box owned by an engine user needs both the owner's password pw and the box password bp; a
    // wrong value in either place gives 2.
    EXPECT_EQ(m_authenticator->AuthenticateMailboxNamePasswordForUser("eve", "pw", "EveBox", "bp"),
              0);
    EXPECT_EQ(m_authenticator->AuthenticateMailboxNamePasswordForUser("eve", "pw", "EveBox", "x"),
              2);
    EXPECT_EQ(m_authenticator->AuthenticateMailboxNamePasswordForUser("eve", "x", "EveBox", "bp"),
              2);
}

TEST_F(AuthenticatorTest, TheLocaleTranslatesServerKeysAndKeepsUnknownOnes) {
    Connect(zeltosim::DemoFixture());
    std::shared_ptr<LocaleComponent> locale = m_server->GetLocaleComponent();
    ASSERT_NE(locale, nullptr);
    // A login opens a locale session, so the component exists and holds a session handle.
    ASSERT_NE(locale->GetLocaleSessionHandle(), nullptr);
    EXPECT_EQ(locale->GetLocalizedString("ADF"), "Document feeder");
    // A key the server does not know comes back as the key itself.
    EXPECT_EQ(locale->GetLocalizedString("NO_SUCH_KEY"), "NO_SUCH_KEY");
}

TEST(LocaleComponent, WithoutALocaleTheSessionIsOpenedInEnglish) {
    // No wxLocale is set in this test, so the session opens in en_US with UTF8 encoding, and
    // exactly one session is opened for the login.
    SimulatedController controller;
    std::shared_ptr<Server> server = VEQDataSource::Get().CreateServer("127.0.0.1");
    ASSERT_TRUE(server->Connect("guest", "", false));
    const std::vector<zeltosim::CallRecord> opens = controller.Sim().Calls("LOCL_openSession");
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].Argument("language"), "en_US");
    EXPECT_EQ(opens[0].Argument("encoding"), "UTF8");
}

TEST(LocaleComponent, TheSessionTakesTheApplicationsLanguage) {
    SimulatedController controller;
    // wxLogNull silences the error that wxLocale::Init may log when the system lacks that locale.
    wxLogNull quiet;  // the system may lack the French locale; its language still counts
    wxLocale french;
    french.Init(wxLANGUAGE_FRENCH_FRANCE, wxLOCALE_DONT_LOAD_DEFAULT);
    // This check confirms the French object became the application's current locale, which is what
    // the session reads for its language.
    ASSERT_EQ(wxGetLocale(), &french);
    std::shared_ptr<Server> server = VEQDataSource::Get().CreateServer("127.0.0.1");
    ASSERT_TRUE(server->Connect("guest", "", false));
    const std::vector<zeltosim::CallRecord> opens = controller.Sim().Calls("LOCL_openSession");
    ASSERT_EQ(opens.size(), 1u);
    // The session asks for fr_FR, the canonical name of the application's language.
    EXPECT_EQ(opens[0].Argument("language"), "fr_FR");
}

TEST(LocaleComponent, AServerWithoutASessionAnswersEveryKeyWithItself) {
    std::shared_ptr<Server> server = VEQDataSource::Get().CreateServer("127.0.0.1");
    // This server never logged in, so the component has no session to open. It keeps a null
    // handle, returns each key unchanged and reports en_US.
    LocaleComponent locale(server.get());  // logged out: the session cannot open
    EXPECT_EQ(locale.GetLocaleSessionHandle(), nullptr);
    EXPECT_EQ(locale.GetLocalizedString("ADF"), "ADF");
    EXPECT_EQ(locale.GetCurrentLanguageCanonicalName(), "en_US");
}

}  // namespace
