// Launching the scan plug-in: the address checks, what is recorded in the
// settings, and where the dialog appears.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "../PluginDialog.h"
#include "TestSupport.h"
#include "VEQConfig.h"
#include "VEQDataSource.h"
#include "VEQPlugin.h"
#include "WxTestApp.h"
#include "ZeltoSim.h"
#include "ZeltoVEQPlugin.h"

namespace {

struct DialogSeen {
    bool shown = false;
    wxRect frame;
    std::vector<wxString> colourModes;
};

class LaunchTest : public testing::Test {
protected:
    void SetUp() override { veqfake::EnsureWxApp(); }

    // Launches and ends the dialog as soon as it is up (or, with waitForScanner,
    // once the panel lists the scanner's settings), noting what it looked like.
    int LaunchAndClose(veq::ZeltoVEQPlugin& plugin, const wxString& ip, veq::types::FileFormat format,
                       std::map<wxString, wxAny> options, DialogSeen& seen, bool waitForScanner = false) {
        // Quiet mode is forced, so a refused address gives no message box that would block the
        // test.
        options["supresserror"] = wxAny(true);
        // ShowModal runs an event loop that keeps firing this timer every 20 ms. Launch returns
        // only after the handler ends the dialog.
        wxTimer poll;
        poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            wxDialog* dialog = plugintest::ModalPluginDialog();
            if (!dialog) {
                return;
            }
            wxChoice* modes = plugintest::ColourModes(dialog);
            // With waitForScanner, the handler keeps waiting until the ColorMode choice has
            // entries.
            if (waitForScanner && (!modes || modes->GetCount() == 0)) {
                return;
            }
            // The timer is stopped before the dialog ends, so no later tick sees another dialog.
            poll.Stop();
            seen.shown = true;
            seen.frame = dialog->GetRect();
            for (unsigned i = 0; modes && i < modes->GetCount(); ++i) {
                seen.colourModes.push_back(modes->GetString(i));
            }
            dialog->EndModal(wxID_CANCEL);
        });
        poll.Start(20);
        return plugin.Launch(ip, format, options);
    }

    std::shared_ptr<VEQConfig> Config() { return VEQDataSource::Get().GetConfig(); }
};

wxString Label(wxWindow* parent, const wxString& name) {
    wxWindow* window = wxWindow::FindWindowByName(name, parent);
    return window ? window->GetLabel() : wxString("<none>");
}

bool Enabled(wxWindow* parent, const wxString& name) {
    wxWindow* window = wxWindow::FindWindowByName(name, parent);
    return window && window->IsEnabled();
}

// Sends the same event a user's click does, and does nothing for a missing or disabled button.
void Click(wxWindow* parent, const wxString& name) {
    auto* button = wxDynamicCast(wxWindow::FindWindowByName(name, parent), wxButton);
    if (button && button->IsEnabled()) {
        wxCommandEvent click(wxEVT_BUTTON, button->GetId());
        click.SetEventObject(button);
        button->ProcessWindowEvent(click);
    }
}

// Trimming covers only the ends, leading zeros are accepted, and each octet has at most three
// digits.
TEST_F(LaunchTest, AddressesArePlainDottedQuadsAfterTrimming) {
    veq::ZeltoVEQPlugin plugin;
    const struct {
        const char* ip;
        bool valid;
    } cases[] = {
        {"127.0.0.1", true},      {" 10.0.0.5 ", true},    {"\t192.168.1.20\n", true},
        {"010.001.002.003", true}, {"255.255.255.255", true}, {"0.0.0.0", true},
        {"256.1.1.1", false},     {"1.2.3", false},        {"1.2.3.4.5", false},
        {"1.2.3.4x", false},      {"a.b.c.d", false},      {"", false},
        {"1 .2.3.4", false},      {"localhost", false},    {"1.2.3.0400", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(plugin.IsIPValid(c.ip), c.valid) << "'" << c.ip << "'";
    }
}

TEST_F(LaunchTest, RefusedAddressesOpenNoDialogAndRecordNothing) {
    // Nothing listens on this port: the probe login fails.
    const veqtest::ReservedLoopbackPort dead;
    veqtest::ScopedEnv port("VELLORA_PORT", std::to_string(dead.Port()).c_str());
    // One address fails the pattern and one is well formed but gets no answer; both are refused
    // the same way.
    for (const char* ip : {"256.1.1.1", "127.0.0.1"}) {
        SCOPED_TRACE(ip);
        veq::ZeltoVEQPlugin plugin;
        DialogSeen seen;
        EXPECT_EQ(LaunchAndClose(plugin, ip, veq::types::pdf, {}, seen), wxID_CANCEL);
        EXPECT_FALSE(seen.shown);
        EXPECT_TRUE(plugin.GetScannedImages().empty());
    }
    EXPECT_TRUE(Config()->GetCurrentServer().m_ip.empty());
    EXPECT_TRUE(Config()->GetRecentServers().empty());
}

TEST_F(LaunchTest, AnEmptyAddressOpensTheDialogAtOnceAndRecordsNothing) {
    veq::ZeltoVEQPlugin plugin;
    DialogSeen seen;
    EXPECT_EQ(LaunchAndClose(plugin, "", veq::types::tiff, {}, seen), wxID_CANCEL);
    EXPECT_TRUE(seen.shown);
    // The frame's size is compared with the 450×610 that Launch asks for.
    EXPECT_EQ(seen.frame.GetSize(), wxSize(450, 610));
    EXPECT_TRUE(Config()->GetRecentServers().empty());
}

TEST_F(LaunchTest, TheDialogIsCentredOnThePointItIsGiven) {
    const wxRect screen = wxDisplay(0u).GetClientArea();
    // The expected screen centre is the middle of display 0's client area, where Centre(wxBOTH)
    // places the dialog.
    const wxPoint screenCentre(screen.x + screen.width / 2, screen.y + screen.height / 2);
    const struct {
        const char* name;
        wxAny pos;
        wxPoint centre;
    } cases[] = {
        {"a point", wxAny(wxPoint(400, 500)), wxPoint(400, 500)},
        {"the default point", wxAny(wxDefaultPosition), screenCentre},
        {"not a point", wxAny(wxString("400,500")), screenCentre},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        veq::ZeltoVEQPlugin plugin;
        DialogSeen seen;
        LaunchAndClose(plugin, "", veq::types::pdf, {{"pos", c.pos}}, seen);
        ASSERT_TRUE(seen.shown);
        const wxPoint centre(seen.frame.x + seen.frame.width / 2, seen.frame.y + seen.frame.height / 2);
        // One pixel of slack allows for halving odd sizes with integer division.
        EXPECT_LE(std::abs(centre.x - c.centre.x), 1) << centre.x;
        EXPECT_LE(std::abs(centre.y - c.centre.y), 1) << centre.y;
    }
}

TEST_F(LaunchTest, AnAnsweringServerBecomesCurrentAndIsAddedToTheRecentListOnce) {
    zeltosim::Simulator simulator;
    simulator.Start("127.0.0.1", 0);
    veqtest::ScopedEnv port("VELLORA_PORT", std::to_string(simulator.Port()).c_str());
    // The second launch finds the address already listed, so the recent list stays at one.
    for (int launch = 0; launch < 2; ++launch) {
        veq::ZeltoVEQPlugin plugin;
        DialogSeen seen;
        EXPECT_EQ(LaunchAndClose(plugin, "127.0.0.1", veq::types::pdf, {}, seen), wxID_CANCEL);
        EXPECT_TRUE(seen.shown);
        EXPECT_EQ(Config()->GetCurrentServer().m_ip, "127.0.0.1");
        EXPECT_EQ(Config()->GetCurrentServer().m_name, wxString(simulator.ServerName()));
        EXPECT_EQ(Config()->GetRecentServers().size(), 1u);
    }
}

TEST_F(LaunchTest, AJpegSessionOffersNoBlackAndWhiteScan) {
    zeltosim::Simulator simulator;
    simulator.Start("127.0.0.1", 0);
    veqtest::ScopedEnv port("VELLORA_PORT", std::to_string(simulator.Port()).c_str());
    std::map<veq::types::FileFormat, size_t> modes;
    for (veq::types::FileFormat format : {veq::types::pdf, veq::types::tiff, veq::types::jpeg}) {
        veq::ZeltoVEQPlugin plugin;
        DialogSeen seen;
        LaunchAndClose(plugin, "127.0.0.1", format, {}, seen, true);
        modes[format] = seen.colourModes.size();
    }
    // PDF and TIFF offer three colour modes, and JPEG one fewer.
    EXPECT_EQ(modes[veq::types::pdf], 3u);
    EXPECT_EQ(modes[veq::types::tiff], 3u);
    EXPECT_EQ(modes[veq::types::jpeg], 2u);
}

// The dialog says what is delivered where, and its Close button ends it as
// the close box does.
TEST_F(LaunchTest, TheDialogShowsFormatAndDestinationAndClosesWithItsButton) {
    const struct {
        veq::types::FileFormat format;
        const char* destination;
        const char* shown;
    } cases[] = {
        {veq::types::tiff, "/home/staff/Scans", "Format: TIFF | Saved in: /home/staff/Scans"},
        {veq::types::pdf, nullptr, "Format: PDF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        veq::ZeltoVEQPlugin plugin;
        std::map<wxString, wxAny> options;
        if (c.destination) {
            options["savepath"] = wxAny(wxString(c.destination));
        }
        wxString shown;
        wxTimer poll;
        // The handler reads what the dialog shows and then clicks Close, with no EndModal, so the
        // button alone has to end Launch.
        poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            wxDialog* dialog = plugintest::ModalPluginDialog();
            if (!dialog) {
                return;
            }
            poll.Stop();
            for (const char* name : {"ScanFormat", "ScanDestination"}) {
                wxWindow* text = wxWindow::FindWindowByName(name, dialog);
                if (text && text->IsShown()) {
                    // Visible labels are joined with " | ". A hidden destination adds nothing,
                    // which gives "Format: PDF" alone.
                    shown += (shown.empty() ? "" : " | ") + text->GetLabel();
                }
            }
            auto* close = wxDynamicCast(wxWindow::FindWindowByName("CloseDialog", dialog), wxButton);
            // An ASSERT inside the lambda only leaves the handler; a missing button then leaves
            // the dialog up.
            ASSERT_NE(close, nullptr);
            wxCommandEvent click(wxEVT_BUTTON, close->GetId());
            click.SetEventObject(close);
            close->ProcessWindowEvent(click);
        });
        poll.Start(20);
        EXPECT_EQ(plugin.Launch(wxString(), c.format, options), wxID_CANCEL);
        EXPECT_EQ(shown, c.shown);
    }
}

TEST_F(LaunchTest, TheFactoryMakesAndFreesPlugins) {
    veq::VEQPlugin* plugin = CreateVEQPlugin();
    ASSERT_NE(plugin, nullptr);
    EXPECT_TRUE(plugin->GetScannedImages().empty());
    FreeVEQPlugin(plugin);
    // Freeing null is accepted.
    FreeVEQPlugin(nullptr);
}

}  // namespace

// Cancel during a retrieval over a slow link frees the plug-in's dialog at
// once, while the save still waits for its data.
TEST_F(LaunchTest, ARetrievalCancelledInTheDialogFreesItAtOnce) {
    zeltosim::Simulator simulator;
    simulator.Start("127.0.0.1", 0);
    veqtest::ScopedEnv port("VELLORA_PORT", std::to_string(simulator.Port()).c_str());
    veqtest::ScopedEnv timeout("VELLORA_TIMEOUT_MS", "4000");
    zeltosim::JobOptions job;
    job.mailbox = "Accounting";
    job.name = "Slow scan";
    job.formats = {"PDF"};
    job.paddingBytesPerPage = 2u << 20;  // more than one chunk
    const int jobId = simulator.AddJob(job);
    for (const zeltosim::JobInfo& info : simulator.Jobs("Accounting")) {
        if (info.id == jobId) {
            simulator.SlowTransfer(jobId, info.size / 2);  // each chunk takes about a second
        }
    }
    veq::ZeltoVEQPlugin plugin;
    // The handler moves the session on by at most one step per tick, and each step waits for what
    // the dialog shows.
    enum Step { CONNECTING, OPENING, RETRIEVING, DONE } step = CONNECTING;
    wxString afterCancel;
    bool retrieveEnabled = false;
    wxTimer poll;
    poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        wxDialog* dialog = plugintest::ModalPluginDialog();
        if (!dialog) {
            return;
        }
        auto* list = wxDynamicCast(wxWindow::FindWindowByName("JobList", dialog), wxListCtrl);
        const wxString progress = Label(dialog, "ProgressText");
        if (step == CONNECTING && Label(dialog, "ConnectionStatus").StartsWith("Connected to ")) {
            wxNotebook* book = nullptr;
            // The tab book is the first notebook among the VEQUI panel's children.
            for (wxWindow* window : wxWindow::FindWindowByName("VEQUI", dialog)->GetChildren()) {
                book = book ? book : wxDynamicCast(window, wxNotebook);
            }
            for (size_t i = 0; book && i < book->GetPageCount(); ++i) {
                if (book->GetPageText(i) == "Mailbox") {
                    book->SetSelection(i);  // the user's click on the tab
                }
            }
            // ChangeValue fills the fields without sending text-change events.
            wxDynamicCast(wxWindow::FindWindowByName("MailboxName", dialog), wxTextCtrl)->ChangeValue("Accounting");
            wxDynamicCast(wxWindow::FindWindowByName("MailboxPassword", dialog), wxTextCtrl)->ChangeValue("1234");
            Click(dialog, "OpenMailbox");
            step = OPENING;
        } else if (step == OPENING && list && list->FindItem(-1, "Slow scan") >= 0) {
            list->SetItemState(list->FindItem(-1, "Slow scan"), wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
            Click(dialog, "RetrieveJob");
            step = RETRIEVING;
        } else if (step == RETRIEVING && progress.StartsWith("Downloading... ") && progress != "Downloading... 0%") {
            // The timer stops first, so the clicks below cannot run again on a later tick.
            poll.Stop();
            Click(dialog, "CancelOperation");
            // The label and the button state are read right after the click, before the event loop
            // runs, so they show what the cancel did at once.
            afterCancel = Label(dialog, "ProgressText");
            retrieveEnabled = Enabled(dialog, "RetrieveJob");
            step = DONE;
            Click(dialog, "CloseDialog");
        }
    });
    poll.Start(20);
    std::map<wxString, wxAny> options;
    options["supresserror"] = wxAny(true);
    EXPECT_EQ(plugin.Launch("127.0.0.1", veq::types::pdf, options), wxID_CANCEL);
    // DONE is reached only if every step ran, so a Launch that ended early fails here.
    ASSERT_EQ(step, DONE);
    EXPECT_EQ(afterCancel, "Cancelled.");
    EXPECT_TRUE(retrieveEnabled);
}
