// The file-name extensions of each job format, and the rule that makes a
// chosen file name fit the chosen format: a name without an extension, or
// with one that is not the format's, gets the format's own.
#pragma once

#include <vector>

#include <wx/string.h>

#include "VEQAppPluginExport.h"
#include "VEQTypes.h"

// The format's extensions, the usual one first ("tif", "tiff"); none for an
// unknown format.
VEQAPPPLUGIN_API std::vector<wxString> FormatExtensions(VEQTypes::FileFormat format);

// path with its file name ending in the format's extension: kept when it has
// one of them already (in any case), the extension of another format
// replaced, and the usual one added to a name without any ("Scan" and
// "Scan.pdf" become "Scan.tif" for TIFF, "Report 1.5" becomes "Report 1.5.tif").
VEQAPPPLUGIN_API wxString WithFormatExtension(const wxString& path, VEQTypes::FileFormat format);

// name, a file name without its folder, cut to at most maxBytes bytes of
// UTF-8: the part before its extension loses its last characters, whole ones,
// and the extension (from the last ".") is kept. At least one character of
// that part stays, so a room smaller than the extension leaves it too long.
VEQAPPPLUGIN_API wxString FitFileName(const wxString& name, size_t maxBytes);

// The same rule for a list of extensions, the usual one first (a file type
// of the save dialog); path unchanged when the list is empty.
VEQAPPPLUGIN_API wxString WithExtension(const wxString& path, const std::vector<wxString>& extensions);
