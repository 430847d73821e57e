// The scan plug-in's dialog as a test finds it while Launch runs it.
#pragma once

#include <wx/choice.h>
#include <wx/dialog.h>

namespace plugintest {

// The plug-in's dialog while it runs modal, or null.
inline wxDialog* ModalPluginDialog() {
    auto* dialog = wxDynamicCast(wxWindow::FindWindowByName("VEQUIPluginDialog"), wxDialog);
    return dialog && dialog->IsModal() ? dialog : nullptr;
}

// Its colour modes: listed once the panel has the scanner's settings (null when absent).
inline wxChoice* ColourModes(wxDialog* dialog) {
    return wxDynamicCast(wxWindow::FindWindowByName("ColorMode", dialog), wxChoice);
}

}  // namespace plugintest
