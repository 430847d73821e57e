// The scan plug-in's dialog under a window manager (openbox), as VEQPluginApp
// shows it: the frame comes on top of the content's room, so every control
// keeps its natural size and lies wholly inside the dialog.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/timer.h>

#include "../PluginDialog.h"
#include "ProgramTestSupport.h"
#include "TestSupport.h"
#include "WxTestApp.h"
#include "ZeltoSim.h"
#include "ZeltoVEQPlugin.h"

namespace {

// The control's rectangle in the dialog's client area.
wxRect InDialog(wxWindow* control, wxWindow* dialog) {
    return wxRect(dialog->ScreenToClient(control->GetScreenPosition()), control->GetSize());
}

// Whether each shown control of the dialog lies inside its client area, and
// the named buttons are as high as they ask to be.
bool LaidOutWhole(wxDialog* dialog, std::string& seen) {
    const wxRect client(wxPoint(0, 0), dialog->GetClientSize());
    seen = "client " + std::to_string(client.width) + "x" + std::to_string(client.height);
    bool whole = true;
    for (const char* name : {"ScanButton", "CloseDialog"}) {
        auto* button = wxDynamicCast(wxWindow::FindWindowByName(name, dialog), wxButton);
        if (!button) {
            return false;
        }
        const wxRect at = InDialog(button, dialog);
        seen += std::string(", ") + name + " " + std::to_string(at.width) + "x" + std::to_string(at.height) +
                " at " + std::to_string(at.x) + "," + std::to_string(at.y) + " (natural height " +
                std::to_string(button->GetBestSize().y) + ")";
        whole = whole && at.height >= button->GetBestSize().y && client.Contains(at);
    }
    return whole;
}

TEST(ScanPluginDialogUnderAWindowManager, ShowsEveryControlWholeAtItsNaturalHeight) {
    veqfake::EnsureWxApp();
    veqprogram::WindowManager manager;
    ASSERT_TRUE(manager.Managing()) << "openbox (installed by scripts/setup) did not start: " << manager.Output();
    zeltosim::Simulator simulator;
    simulator.Start("127.0.0.1", 0);
    veqtest::ScopedEnv port("VELLORA_PORT", std::to_string(simulator.Port()).c_str());

    veq::ZeltoVEQPlugin plugin;
    std::map<wxString, wxAny> options;
    options["supresserror"] = wxAny(true);
    options["savepath"] = wxAny(wxString("/home/staff/Scans"));
    bool whole = false;
    std::string seen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    wxTimer poll;
    // Waits for the dialog shown and connected (the scanner's settings
    // listed), then for its layout to show everything whole, or the deadline.
    poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        wxDialog* dialog = plugintest::ModalPluginDialog();
        if (!dialog) {
            return;
        }
        wxChoice* modes = plugintest::ColourModes(dialog);
        const bool connected = modes && modes->GetCount() > 0;
        whole = connected && dialog->IsShownOnScreen() && LaidOutWhole(dialog, seen);
        if (whole || std::chrono::steady_clock::now() > deadline) {
            poll.Stop();
            dialog->EndModal(wxID_CANCEL);
        }
    });
    poll.Start(50);
    plugin.Launch("127.0.0.1", veq::types::pdf, options);
    EXPECT_TRUE(whole) << seen;
}

}  // namespace
