// The library as the main user interface meets it: entry points looked up by
// their unmangled names, mapping with and without the dialog.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <wx/checkbox.h>
#include <wx/frame.h>

#include "DropwellTypes.h"
#include "DropwellUIEntryPoints.h"
#include "FolderChooser.h"
#include "TestSupport.h"
#include "VeqRoot.h"
#include "WxTestApp.h"

namespace {

// The mapping store that DoDropwell writes and that the test reads back.
std::string MappingFile() {
    return veqplatform::UnderRoot("/Library/Application Support/Veqora/Dropwell/VEQ_Dropwell.xml");
}
// Must be absent after plain DoDropwell calls and present after OK in the dialog.
std::string SignalFile() {
    return veqplatform::UnderRoot("/Library/Application Support/Veqora/Dropwell/VEQFMWATCH_100804659.txt");
}

// Equal ids build equal records, so a later row can unmap what an earlier row mapped.
stMailBoxInfo Mailbox(const wxString& id = "Accounting") {
    return stMailBoxInfo{"127.0.0.1", "Front Office", id, id, "1234"};
}

TEST(EntryPoints, AreExportedWithUnmangledNames) {
    // RTLD_NOW resolves every symbol at load, so a missing dependency fails here and dlerror names
    // it.
    void* library = dlopen((veqtest::BuildDir() + "/lib/libDropwellUI.so").c_str(), RTLD_NOW);
    ASSERT_NE(library, nullptr) << dlerror();
    // dlsym with plain names finds only unmangled (extern "C") symbols.
    for (const char* name : {"DoDropwellUI", "GetDropwellStatus", "DoDropwell", "ShowVEQAboutScreen"}) {
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    }
}

TEST(EntryPoints, DoDropwellMapsWithAFolderAndUnmapsWithout) {
    veqtest::TempDir folders;
    const std::string scans = folders / "scans";
    ::mkdir(scans.c_str(), 0755);
    // Rows run in order: the third unmaps the Accounting mapping made by the first. A missing
    // folder still maps (1) but is stored with status 2.
    struct Row {
        const char* id;
        std::string folder;
        int mapped;
        const char* storedStatus;  // the mailbox status in the file, nullptr when not stored
    } rows[] = {
        {"Accounting", scans, 1, "Status=\"1\""},
        {"Sales", folders / "missing", 1, "Status=\"2\""},
        {"Accounting", "", 0, nullptr},
    };
    for (const Row& row : rows) {
        wxString folder = wxString::FromUTF8(row.folder);
        stMailBoxInfo mailbox = Mailbox(row.id);
        EXPECT_EQ(DoDropwell(&mailbox, folder), row.mapped) << row.id;
        // A marker value: an unmapped mailbox must leave the out-parameter as it was.
        wxString found = "untouched";
        EXPECT_EQ(GetDropwellStatus(&mailbox, &found), row.mapped) << row.id;
        if (row.mapped) {
            EXPECT_EQ(found, folder);
            const std::string file = veqtest::ReadFile(MappingFile());
            const std::string element = "Mailbox=\"" + std::string(row.id) + "\"";
            // The status is searched from the mailbox attribute onward, so it must follow that
            // attribute.
            const size_t at = file.find(element);
            ASSERT_NE(at, std::string::npos) << file;
            EXPECT_NE(file.find(row.storedStatus, at), std::string::npos) << file;
        } else {
            EXPECT_EQ(found, "untouched");
        }
    }
    EXPECT_FALSE(veqtest::FileExists(SignalFile()));
}

TEST(EntryPoints, StatusOfAnUnmappedMailboxIsZero) {
    stMailBoxInfo mailbox = Mailbox("Nobody");
    wxString folder = "as it was";
    EXPECT_EQ(GetDropwellStatus(&mailbox, &folder), 0);
    EXPECT_EQ(folder, "as it was");
}

// Presses the mapping dialog's controls once it runs.
void DriveDialog(const std::function<void(wxWindow&)>& step) {
    // CallAfter queues the step for the event loop, which runs inside the modal dialog that
    // DoDropwellUI shows, so the dialog exists when the step runs.
    wxTheApp->CallAfter([step]() {
        wxWindow* dialog = wxWindow::FindWindowByName("VEQ_Dropwell_Dialog");
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->GetId(), 1002);
        EXPECT_EQ(dialog->GetLabel(), "Veqora");
        step(*dialog);
    });
}

void Press(wxWindow& dialog, int id) {
    // The event goes straight to the control's handler; no real click happens and the enabled
    // state is not checked.
    wxCommandEvent click(wxEVT_BUTTON, id);
    wxWindow* target = wxWindow::FindWindowById(id, &dialog);
    click.SetEventObject(target);
    target->GetEventHandler()->ProcessEvent(click);
}

TEST(EntryPoints, DialogMapsThroughTheChosenFolder) {
    veqfake::EnsureWxApp();
    veqtest::TempDir folders;
    const std::string scans = folders / "scans";
    ::mkdir(scans.c_str(), 0755);
    // Browse then returns scans without showing a system dialog; the chooser is reset at the end
    // so that later tests get the default.
    SetFolderChooser([scans](wxWindow*, wxString& folder) {
        folder = wxString::FromUTF8(scans);
        return true;
    });
    stMailBoxInfo mailbox = Mailbox();
    wxString text = "caller's text";
    DriveDialog([](wxWindow& dialog) {
        // 4000 is the enable box; SetValue alone sends no event, so the tick is sent by hand,
        // followed by Browse (4002) and OK.
        auto* box = wxDynamicCast(wxWindow::FindWindowById(4000, &dialog), wxCheckBox);
        box->SetValue(true);
        wxCommandEvent tick(wxEVT_CHECKBOX, 4000);
        tick.SetInt(1);
        box->GetEventHandler()->ProcessEvent(tick);
        Press(dialog, 4002);
        Press(dialog, wxID_OK);
    });
    EXPECT_EQ(DoDropwellUI(&mailbox, &text, nullptr), 1);
    wxString folder;
    EXPECT_EQ(GetDropwellStatus(&mailbox, &folder), 1);
    EXPECT_EQ(folder, wxString::FromUTF8(scans));
    EXPECT_TRUE(veqtest::FileExists(SignalFile()));
    SetFolderChooser(nullptr);
}

TEST(EntryPoints, AMalformedPreferenceCountsAsTheDefault) {
    const std::string config = veqplatform::UnderRoot("/Library/Application Support/Veqora");
    // mkdir makes one level, so each parent is made in order; levels that already exist just fail.
    for (const std::string& part : {veqplatform::UnderRoot("/Library"), veqplatform::UnderRoot("/Library/Application Support"), config})
        ::mkdir(part.c_str(), 0755);
    veqtest::WriteFile(config + "/VEQPreferences.json", "{\"ShouldShowPrivacyFolderWarningMessage\": \"sometimes\"}");
    veqfake::EnsureWxApp();
    stMailBoxInfo mailbox = Mailbox();
    wxString text;
    int height = 0;
    DriveDialog([&height](wxWindow& dialog) {
        height = dialog.GetSize().y;
        Press(dialog, wxID_CANCEL);
    });
    // The unreadable value must neither throw nor change the outcome: Cancel gives 0, and 450 is
    // the height with warnings on.
    EXPECT_NO_THROW(EXPECT_EQ(DoDropwellUI(&mailbox, &text, nullptr), 0));
    EXPECT_EQ(height, 450);
}

// Windows waiting for idle deletion are left out, so a closed box counts as gone.
std::vector<wxWindow*> ShownBesides(const wxWindow& parent) {
    std::vector<wxWindow*> shown;
    for (wxWindow* window : wxTopLevelWindows) {
        if (window != &parent && window->IsShown() && !window->IsBeingDeleted()) shown.push_back(window);
    }
    return shown;
}

TEST(EntryPoints, AboutScreenOpensWithoutBlockingAndOnceAtATime) {
    veqfake::EnsureWxApp();
    wxFrame parent(nullptr, wxID_ANY, "Veqora");
    parent.Show();
    ShowVEQAboutScreen(&parent);
    ASSERT_EQ(ShownBesides(parent).size(), 1u);
    wxWindow* about = ShownBesides(parent).front();
    EXPECT_EQ(about->GetSize(), wxSize(502, 460));

    // A second click on About (a double click, or one queued while the box
    // was built) opens no second box.
    ShowVEQAboutScreen(&parent);
    EXPECT_EQ(ShownBesides(parent), std::vector<wxWindow*>{about});

    // Once that box is closed, About opens one again.
    about->Close(true);
    ShowVEQAboutScreen(&parent);
    const std::vector<wxWindow*> again = ShownBesides(parent);
    ASSERT_EQ(again.size(), 1u);
    // The parent lives on the stack, so the new box is disposed of here.
    again.front()->Destroy();
}

}  // namespace
