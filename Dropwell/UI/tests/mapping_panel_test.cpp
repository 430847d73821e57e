// The panel of the mapping dialog: its messages and icons for folder, server
// and privacy problems, when OK may be pressed, the dialog's height, and the
// privacy warning's links.
#include <gtest/gtest.h>

#include <semaphore.h>

#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include "AlertPanel.h"
#include "AnsweredDialogs.h"
#include "DropwellDialog.h"
#include "MailboxToFolderPanel.h"
#include "MappingTestSupport.h"
#include "UnsupportedLocMsgDlg.h"
#include "VEQPreferences.h"
#include "named_mutex.h"

namespace {

using namespace mappingtest;
using Icon = MailboxToFolderPanel::StatusIcon;

// Expected word for word after Message turns line breaks into spaces.
const char* const kFolderProblem = "Can't access destination folder. Check your network connection and try again.";
const char* const kServerProblem = "Can't connect to the mailbox. Check your network connection and try again.";

// Dismiss writes both privacy preferences here.
std::string PreferencesFile() {
    return veqplatform::UnderRoot("/Library/Application Support/Veqora/VEQPreferences.json");
}

// Holds at most one dialog at a time; Open destroys the one before it.
class MappingPanel : public MappingTest {
protected:
    void TearDown() override {
        // The dialog goes before the base fixture's own clean-up.
        if (m_dialog) m_dialog->Destroy();
        MappingTest::TearDown();
    }

    DropwellDialog* Open(const stMailBoxInfo& mailbox) {
        if (m_dialog) m_dialog->Destroy();
        // Built, not shown modally: the constructor reads the stored mapping and sets up the
        // panel, so tests check state right after Open. The id and title match what the entry
        // point passes.
        m_dialog = new DropwellDialog(DropwellManager::GetInstance(), mailbox, "", nullptr, 1002, "Veqora");
        return m_dialog;
    }
    MailboxToFolderPanel* Panel() { return m_dialog->GetPanel(); }
    AlertPanel* Alert() { return Panel()->GetAlertPanel(); }
    bool OkEnabled() { return wxWindow::FindWindowById(wxID_OK, m_dialog)->IsEnabled(); }
    wxCheckBox* Box() {
        return wxDynamicCast(wxWindow::FindWindowById(MailboxToFolderPanel::ID_ENABLE_MAPPING, m_dialog), wxCheckBox);
    }
    wxString Path() {
        return wxDynamicCast(wxWindow::FindWindowById(MailboxToFolderPanel::ID_FOLDER_PATH, m_dialog), wxTextCtrl)
            ->GetValue();
    }
    // Line breaks from wrapping become spaces, so a message compares as a single line.
    std::string Message() {
        wxString text = Alert()->GetMessageText()->GetLabelText();
        text.Replace("\n", " ");
        return Utf8(text);
    }
    // SetValue sends no event, so the checkbox event is sent by hand to run the panel's reaction.
    void Tick(bool on) {
        Box()->SetValue(on);
        wxCommandEvent tick(wxEVT_CHECKBOX, MailboxToFolderPanel::ID_ENABLE_MAPPING);
        tick.SetInt(on);
        Box()->GetEventHandler()->ProcessEvent(tick);
    }
    // Queues the folder the chooser will answer, then presses Browse.
    void Browse(const std::string& folder) {
        ChooserAnswers(folder);
        Press(*Panel(), MailboxToFolderPanel::ID_BROWSE);
    }
    std::string Desktop() {
        return std::string(getenv("HOME")) + "/Desktop";
    }

    DropwellDialog* m_dialog = nullptr;
};

struct ProblemRow {
    const char* what;
    const char* folder;  // below the sandbox, or below the Desktop with "desktop/"
    bool create;         // the folder exists
    // The stored status: 1 is reachable, 3 is a server problem.
    int serverStatus;
    // An empty string means no alert is shown; "privacy" stands for the privacy text.
    const char* message;  // "" for none shown; "privacy" for the privacy text
    Icon icon;
    bool okEnabled;
};

TEST_F(MappingPanel, ProblemsShowTheirMessageIconAndOkState) {
    ::mkdir(Desktop().c_str(), 0755);
    // OK stays disabled on every row because opening the dialog changes nothing. When the folder
    // and the server both fail, the server's message and icon win.
    const ProblemRow rows[] = {
        {"writable folder", "scans", true, 1, "", Icon::Ok, false},
        {"missing folder", "gone", false, 1, kFolderProblem, Icon::FolderProblem, false},
        {"server unreachable", "scans2", true, 3, kServerProblem, Icon::ScannerProblem, false},
        {"both", "gone2", false, 3, kServerProblem, Icon::ScannerProblem, false},
        {"privacy folder", "desktop/scans", true, 1, "privacy", Icon::Ok, false},  // OK starts disabled
        {"privacy folder not writable", "desktop/gone", false, 1, kFolderProblem, Icon::FolderProblem, false},
    };
    int n = 0;
    for (const ProblemRow& row : rows) {
        SCOPED_TRACE(row.what);
        std::string name = row.folder;
        std::string folder;
        // "desktop/scans" has its first 8 characters removed, leaving "scans" below the Desktop.
        if (name.rfind("desktop/", 0) == 0) {
            folder = Desktop() + "/" + name.substr(8);
            if (row.create) ::mkdir(folder.c_str(), 0755);
        } else {
            // A missing row gets only a path below the sandbox, never a folder.
            folder = row.create ? Folder(name) : m_folders / name;
        }
        const stMailBoxInfo mailbox = Mailbox(wxString::Format("Box%d", n++));
        stMailBoxInfo onServer = mailbox;
        onServer.NameIP = wxString::Format("127.0.0.%d", n + 1);  // a server record of its own
        DropwellManager::GetInstance()->DoDropwell(onServer, wxString::FromUTF8(folder), Mapped(row.serverStatus));
        Open(onServer);
        EXPECT_TRUE(Box()->GetValue());
        EXPECT_EQ(Utf8(Path()), folder);
        EXPECT_EQ(Panel()->GetStatusIcon(), row.icon);
        EXPECT_EQ(OkEnabled(), row.okEnabled);
        const std::string expected = row.message;
        // The alert is shown exactly when a message is expected; both links appear only for the
        // privacy text.
        EXPECT_EQ(Alert()->IsShown(), !expected.empty());
        const bool privacy = expected == "privacy";
        EXPECT_EQ(Alert()->GetMoreInfoLink()->IsShown(), privacy);
        EXPECT_EQ(Alert()->GetDismissLink()->IsShown(), privacy);
        if (privacy) {
            EXPECT_EQ(Message(),
                      "The selected location Desktop will not be accessible by Veqora, until you grant access in "
                      "System Preferences > Security & Privacy > Privacy > Full Disk Access.");
        } else if (!expected.empty()) {
            EXPECT_EQ(Message(), expected);
        }
    }
}

TEST_F(MappingPanel, NoPrivacyWarningOnceTheyAreSwitchedOff) {
    // With the warning switched off, a Desktop folder shows no alert and the dialog keeps the
    // shorter 390 height.
    VEQPreferences::Get().SetValue<int>(VEQPrefKeys::g_ShouldShowPrivacyFolderWarningMessage, 0);
    const std::string folder = Desktop() + "/scans";
    ::mkdir(Desktop().c_str(), 0755);
    ::mkdir(folder.c_str(), 0755);
    DropwellManager::GetInstance()->DoDropwell(Mailbox(), wxString::FromUTF8(folder), Mapped());
    Open(Mailbox());
    EXPECT_FALSE(Alert()->IsShown());
    EXPECT_FALSE(OkEnabled());
    EXPECT_EQ(m_dialog->GetSize(), wxSize(450, 390));
}

TEST_F(MappingPanel, AnUnmappedMailboxStartsWithoutProblems) {
    Open(Mailbox("Fresh"));
    EXPECT_FALSE(Box()->GetValue());
    EXPECT_FALSE(OkEnabled());
    EXPECT_FALSE(Alert()->IsShown());
    // A tick with no folder leaves OK disabled and the icon at CannotLink.
    Tick(true);  // no folder yet
    EXPECT_TRUE(Box()->GetValue());
    EXPECT_FALSE(OkEnabled());
    EXPECT_EQ(Path(), "");
    EXPECT_EQ(Panel()->GetStatusIcon(), Icon::CannotLink);
    Browse(Folder("new"));
    // The mapping never had a stored server status, so no server message may appear.
    EXPECT_FALSE(Alert()->IsShown());  // no stale "Can't connect" from an unset status
    EXPECT_EQ(Panel()->GetStatusIcon(), Icon::Ok);
    EXPECT_TRUE(OkEnabled());
    wxString folder;
    DROPWELL::stFolderMapStatus status{};
    Panel()->GetFolderMapDetails(folder, status);
    // After Browse the mapping holds 1 and 1, and the server status stays 0.
    EXPECT_EQ(status.mapped, 1);
    EXPECT_EQ(status.mailboxStatus, 1);
    EXPECT_EQ(status.serverStatus, 0);
}

TEST_F(MappingPanel, UntickingAShownFolderEnablesOkAndHidesTheRowAndAlert) {
    const std::string missing = m_folders / "missing";
    DropwellManager::GetInstance()->DoDropwell(Mailbox(), wxString::FromUTF8(missing), Mapped());
    Open(Mailbox());
    ASSERT_TRUE(Alert()->IsShown());
    // Unticking a stored mapping is a change, so OK is enabled; the path row and the alert are
    // hidden.
    Tick(false);
    EXPECT_TRUE(OkEnabled());
    EXPECT_FALSE(Box()->GetValue());
    EXPECT_FALSE(Alert()->IsShown());
    EXPECT_FALSE(wxWindow::FindWindowById(MailboxToFolderPanel::ID_FOLDER_PATH, m_dialog)->IsShown());
}

TEST_F(MappingPanel, ChoosingTheSameFolderAgainLeavesOkDisabledUnlessPrivacyWarns) {
    const std::string folder = Folder("scans");
    DropwellManager::GetInstance()->DoDropwell(Mailbox(), wxString::FromUTF8(folder), Mapped());
    Open(Mailbox());
    // Choosing the stored folder again is no change, so OK stays disabled; another folder enables
    // it, and going back disables it again.
    Browse(folder);
    EXPECT_FALSE(OkEnabled());
    Browse(Folder("other"));
    EXPECT_TRUE(OkEnabled());
    Browse(folder);
    EXPECT_FALSE(OkEnabled());
    // Cancelling the chooser changes nothing.
    SetFolderChooser([](wxWindow*, wxString&) { return false; });
    Press(*Panel(), MailboxToFolderPanel::ID_BROWSE);
    EXPECT_EQ(Utf8(Path()), folder);

    ::mkdir(Desktop().c_str(), 0755);
    const std::string desk = Desktop() + "/scans";
    ::mkdir(desk.c_str(), 0755);
    DropwellManager::GetInstance()->DoDropwell(Mailbox("Desk"), wxString::FromUTF8(desk), Mapped());
    Open(Mailbox("Desk"));
    EXPECT_FALSE(OkEnabled());  // whatever the stored state
    Browse(desk);
    // For a Desktop folder, choosing the same folder again still enables OK.
    EXPECT_TRUE(OkEnabled());  // the same folder, but the privacy warning enables OK
}

// "Browse..." opens the system's folder chooser, with a title; a cancel there changes nothing.
TEST_F(MappingPanel, TheSystemFolderChooserHasATitle) {
    const std::string folder = Folder("scans");
    DropwellManager::GetInstance()->DoDropwell(Mailbox(), wxString::FromUTF8(folder), Mapped());
    Open(Mailbox());
    // With no chooser set, Browse opens the system dialog, which AnsweredDialogs records and
    // cancels.
    SetFolderChooser(nullptr);
    veqfake::AnsweredDialogs dialogs(wxID_CANCEL);
    Press(*Panel(), MailboxToFolderPanel::ID_BROWSE);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].title, "Choose Folder");
    EXPECT_EQ(Utf8(Path()), folder);
}

TEST_F(MappingPanel, DismissWritesBothPreferencesAsZeroAndHidesTheAlert) {
    ::mkdir(Desktop().c_str(), 0755);
    const std::string desk = Desktop() + "/scans";
    ::mkdir(desk.c_str(), 0755);
    DropwellManager::GetInstance()->DoDropwell(Mailbox(), wxString::FromUTF8(desk), Mapped());
    Open(Mailbox());
    ASSERT_TRUE(Alert()->GetDismissLink()->IsShown());
    // The link event is sent by hand; handling it hides the alert and writes both preferences as
    // the string "0".
    wxHyperlinkEvent dismiss(Alert()->GetDismissLink(), Alert()->GetDismissLink()->GetId(), "");
    Alert()->GetDismissLink()->GetEventHandler()->ProcessEvent(dismiss);
    EXPECT_FALSE(Alert()->IsShown());
    EXPECT_FALSE(Alert()->GetDismissLink()->IsShown());
    const std::string saved = veqtest::ReadFile(PreferencesFile());
    EXPECT_NE(saved.find("\"ShouldShowPrivacyFolderWarningMessage\": \"0\""), std::string::npos) << saved;
    EXPECT_NE(saved.find("\"ShouldShowStartupPrivacyFolderWarningMessage\": \"0\""), std::string::npos) << saved;
    // Later dialogs neither warn nor grow.
    Open(Mailbox());
    EXPECT_FALSE(Alert()->IsShown());
    EXPECT_EQ(m_dialog->GetSize(), wxSize(450, 390));
}

TEST_F(MappingPanel, MoreInfoExplainsFullDiskAccessForTheLocation) {
    ::mkdir(Desktop().c_str(), 0755);
    const std::string desk = Desktop() + "/scans";
    ::mkdir(desk.c_str(), 0755);
    DropwellManager::GetInstance()->DoDropwell(Mailbox(), wxString::FromUTF8(desk), Mapped());
    Open(Mailbox());
    wxHyperlinkCtrl* more = Alert()->GetMoreInfoLink();
    ASSERT_TRUE(more->IsShown());
    wxString shownTitle;
    int openings = 0;
    // Runs inside the explanation's modal loop; it counts modal dialogs other than the mapping
    // dialog and ends each one, so ProcessEvent below can return.
    m_dialog->CallAfter([&]() {
        for (wxWindow* window : wxTopLevelWindows) {
            if (auto* explanation = wxDynamicCast(window, wxDialog)) {
                if (explanation != m_dialog && explanation->IsModal()) {
                    ++openings;
                    shownTitle = explanation->GetTitle();
                    explanation->EndModal(wxID_OK);
                }
            }
        }
    });
    wxHyperlinkEvent click(more, more->GetId(), "");
    more->GetEventHandler()->ProcessEvent(click);
    // Exactly one explanation opened, titled with the application's name.
    EXPECT_EQ(openings, 1);
    EXPECT_EQ(shownTitle, "Veqora");
}

TEST_F(MappingPanel, AlertMessagesAreWrappedAtThreeHundredFiftyPixels) {
    wxFrame frame(nullptr, wxID_ANY, "Veqora");
    AlertPanel alert(&frame, wxDefaultSize);
    const wxString message =
        "The folder on the shared drive of the accounting office could not be reached this morning";
    alert.SetErrorMessage(message);
    const wxString shown = alert.GetMessageText()->GetLabelText();
    // Wrapped lines must each fit in 350 pixels, and rejoining them must give back the message, so
    // wrapping only turns spaces into line breaks.
    EXPECT_TRUE(shown.Contains("\n")) << shown;
    for (const wxString& line : wxSplit(shown, '\n')) {
        EXPECT_LE(alert.GetTextExtent(line).x, 350) << line;
    }
    wxString joined = shown;
    joined.Replace("\n", " ");
    EXPECT_EQ(joined, message);
    EXPECT_FALSE(alert.GetMoreInfoLink()->IsShown());
    EXPECT_FALSE(alert.GetDismissLink()->IsShown());
}

TEST_F(MappingPanel, ExplanationNamesTheLocationAndTheApplication) {
    UnsupportedLocMsgDlg dialog(nullptr, "Documents");
    EXPECT_GE(dialog.GetSize().x, 700);
    wxString all;
    for (wxWindow* child : dialog.GetChildren()) {
        // Collects the labels of direct child controls only.
        if (auto* text = wxDynamicCast(child, wxControl)) all += text->GetLabelText() + " ";
    }
    all.Replace("\n", " ");
    EXPECT_TRUE(all.Contains("The selected location Documents will not be accessible by Veqora")) << all;
    EXPECT_TRUE(all.Contains("System Preferences > Security & Privacy > Privacy")) << all;
    EXPECT_TRUE(all.Contains("3.    Select Veqora in the Applications folder and click Open.")) << all;
    EXPECT_NE(wxWindow::FindWindowById(wxID_OK, &dialog), nullptr);
}

struct HeightRow {
    const char* version;
    const char* preference;  // nullptr: the file has none
    int height;
};

TEST(MappingDialogHeight, TallerOnlyFromTenFifteenWhileWarningsAreOn) {
    const HeightRow rows[] = {
        {"10.15", nullptr, 450}, {"12.0", "1", 450}, {"11.2", "1", 450},
        {"10.14", "1", 390},     {"12.0", "0", 390}, {"12.0", "often", 450},  // not a number: the default
    };
    for (const HeightRow& row : rows) {
        // Each row runs in a child process of its own, so its environment, its root and whatever
        // the process keeps from them do not reach other rows or tests.
        const veqtest::ChildResult child = veqtest::RunInChild([&row]() {
            setenv("VEQ_MACOS_VERSION", row.version, 1);
            veqtest::TempDir root;
            setenv("VEQ_ROOT", root.Path().c_str(), 1);
            if (row.preference) {
                const std::string config = root.Path() + "/Library/Application Support/Veqora";
                for (const std::string& part : {root.Path() + "/Library", root.Path() + "/Library/Application Support", config})
                    ::mkdir(part.c_str(), 0755);
                veqtest::WriteFile(config + "/VEQPreferences.json",
                                   std::string("{\"ShouldShowPrivacyFolderWarningMessage\": \"") + row.preference + "\"}");
            }
            veqfake::EnsureWxApp();
            auto* dialog = new DropwellDialog(DropwellManager::GetInstance(), Mailbox(), "", nullptr, 1002, "Veqora");
            const int height = dialog->GetSize().y;
            dialog->Destroy();
            // The mapping lock of this root of its own, which the sandbox does not know.
            sem_unlink(named_mutex::SystemName("VEQ_XML_MUTEX").c_str());
            // An exit status holds only 0–255, so heights are sent in tens: 45 for 450, 39 for
            // 390, and 1 for anything else, which becomes 10 and matches no row.
            return height == 450 ? 45 : height == 390 ? 39 : 1;
        });
        EXPECT_TRUE(child.exited) << row.version << child.output;
        // Version 10.14 gets 390 even with warnings on, and "often" counts as the default, giving
        // 450.
        EXPECT_EQ(child.status * 10, row.height) << row.version << " " << (row.preference ? row.preference : "none")
                                                 << child.output;
    }
}

}  // namespace
