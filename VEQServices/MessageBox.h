// A message box with an OK button whose window is wide enough for its title:
// the toolkit's own box is only as wide as its text, and a window manager then
// cuts a short text's title ("Ve…ra") beside the title bar's buttons.
#pragma once

#include <wx/string.h>

#include "VEQServicesExport.h"

class wxWindow;

// Shows the box modally, centred on parent (or on the screen without one).
VEQSERVICES_API void ShowMessageBox(const wxString& message, const wxString& title, wxWindow* parent = nullptr);
