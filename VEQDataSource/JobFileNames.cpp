/*
 * Builds each page's file path by splitting a path with wxFileName and joining it again with the
 * page number, decides when a save goes page by page, and turns job names into plain file names.
 */
#include "JobFileNames.h"

#include <wx/filename.h>

wxString JobFileNames::PageFilePath(const wxString& path, int page) {
    wxString folder;
    wxString baseName;
    wxString extension;
    wxFileName::SplitPath(path, &folder, &baseName, &extension);
    return folder + wxFileName::GetPathSeparator() + baseName + wxString::Format("%d", page) +
           "." + extension;
}

bool JobFileNames::SavesPageByPage(VEQTypes::FileFormat format, int pageCount, bool documentsWhole) {
    const bool document = format == VEQTypes::PDF || format == VEQTypes::TIFF || format == VEQTypes::XPS;
    // For example, a PDF of 3 pages kept whole gives false (one file), a JPEG of 3 pages gives
    // true, and any format with 1 page gives false.
    return pageCount > 1 && !(document && documentsWhole);
}

wxString JobFileNames::SafeFileName(const wxString& name) {
    wxString safe = name;
    safe.Replace("/", "_");
    // Runs while Replace still reports replacements; "..." becomes "_.", so a single dot can
    // remain.
    while (safe.Replace("..", "_") > 0) {
    }
    if (safe == ".") {
        safe = "_";
    }
    return safe;
}
