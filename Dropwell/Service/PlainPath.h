// A folder path in its plain form: repeated separators joined, "." parts and a
// trailing separator dropped ("/x//Scans/./" is "/x/Scans"). Only the text is
// changed; ".." and links stay, as they depend on what is on disk.
#pragma once

#include <wx/string.h>

#include <algorithm>

inline wxString PlainPath(const wxString& path) {
    wxString plain;
    size_t at = 0;
    while (at <= path.length()) {
        const size_t end = std::min(path.find('/', at), path.length());
        const wxString part = path.substr(at, end - at);
        if (!part.empty() && part != ".") {
            if (!plain.empty() || path.StartsWith("/")) plain += "/";
            plain += part;
        }
        at = end + 1;
    }
    if (plain.empty() && path.StartsWith("/")) return "/";
    if (plain.empty() && !path.empty()) return ".";
    return plain;
}
