// The toolkit's save dialog as the save chooser shows it: when the user picks
// another file type, the name field takes that type's extension
// (WithExtension), so the name shown is the file that will be written. The
// dialog asks nothing about existing files: the chooser asks, naming the file
// it will write.
#pragma once

#include <wx/string.h>

#include "VEQAppPluginExport.h"

// wildcard as wxFileDialog takes it ("PDF|*.pdf|TIFF|*.tif;*.tiff"); a file
// type's extensions are those of its patterns, in order. False when the user
// cancels; else path and chosenFilterIndex are filled in.
VEQAPPPLUGIN_API bool ShowSaveFileDialog(const wxString& folder, const wxString& name, const wxString& wildcard,
                                         int filterIndex, wxString& path, int& chosenFilterIndex);
