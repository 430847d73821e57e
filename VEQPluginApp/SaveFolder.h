// The save folder VEQPluginApp writes into. It is checked before anything
// else happens and made before the session starts, so that a folder that
// cannot be made is refused before the controller is asked for anything; the
// folders a run made are removed again when it wrote nothing into them, so
// that a run that is refused or brings nothing leaves no folder behind.
#pragma once

#include <vector>

#include <wx/string.h>

// False for an empty path, a path that is no folder, or one without read and
// write access; a missing folder must be makeable (its nearest existing
// ancestor a writable folder). Else folder is the absolute path with a
// trailing separator. Makes nothing.
bool CheckSaveFolder(const wxString& savePath, wxString& folder);

// Makes folder (a CheckSaveFolder result) with any missing parents; true when
// it then exists and can be read and written. made receives the folders that
// were made, outermost first (also when a deeper one could not be made).
bool MakeSaveFolder(const wxString& folder, std::vector<wxString>& made);

// Removes the folders of a MakeSaveFolder that are empty, innermost first.
void RemoveEmptyMadeFolders(const std::vector<wxString>& made);
