#include "SaveFolder.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

namespace {

bool IsUsableFolder(const wxFileName& dir) {
    return dir.DirExists() && dir.IsDirWritable() && dir.IsDirReadable();
}

}  // namespace

bool CheckSaveFolder(const wxString& savePath, wxString& folder) {
    if (savePath.empty()) {
        return false;
    }
    wxFileName dir = wxFileName::DirName(savePath);
    dir.MakeAbsolute();
    dir.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
    // The folder itself, or the nearest part of its path that exists.
    wxFileName existing = dir;
    while (!existing.DirExists() && existing.GetDirCount() > 0) {
        if (wxFileName::Exists(existing.GetPath(), wxFILE_EXISTS_ANY | wxFILE_EXISTS_NO_FOLLOW)) {
            return false;  // a file, or a dangling link, in the way
        }
        existing.RemoveLastDir();
    }
    if (!IsUsableFolder(existing)) {
        return false;
    }
    folder = dir.GetFullPath();
    return true;
}

bool MakeSaveFolder(const wxString& folder, std::vector<wxString>& made) {
    const wxFileName dir = wxFileName::DirName(folder);
    // Each missing folder from the outermost in, so that the made ones are known.
    wxFileName existing = dir;
    std::vector<wxString> missing;
    while (!existing.DirExists() && existing.GetDirCount() > 0) {
        missing.insert(missing.begin(), existing.GetPath());
        existing.RemoveLastDir();
    }
    wxLogNull quiet;  // the caller says what failed
    for (const wxString& path : missing) {
        if (!wxMkdir(path, 0777)) {
            return false;
        }
        made.push_back(path);
    }
    return IsUsableFolder(dir);
}

void RemoveEmptyMadeFolders(const std::vector<wxString>& made) {
    wxLogNull quiet;
    // rmdir refuses a folder that is not empty: from there outwards all stay.
    for (auto path = made.rbegin(); path != made.rend(); ++path) {
        if (!wxRmdir(*path)) {
            return;
        }
    }
}
