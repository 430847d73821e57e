// What the unit tests of the service's placement and removal share: text
// between wide and UTF-8 strings, whether a path is there (without following
// a link), and a job's details as a listing gives them.
#pragma once

#include <sys/stat.h>

#include <string>

#include <wx/string.h>

#include "DropwellTypes.h"

namespace coretest {

inline wxString W(const std::string& text) { return wxString::FromUTF8(text); }
inline std::string S(const wxString& text) { return std::string(text.utf8_str()); }

inline bool Exists(const wxString& path) {
    struct stat st;
    return ::lstat(path.utf8_str(), &st) == 0;
}

// A job of 4 bytes finished at one fixed time.
inline DROPWELL::stJobDetails Job(const wxString& name, const wxString& format = "PDF", int pages = 1) {
    DROPWELL::stJobDetails job;
    job.fileName = name;
    job.format = format;
    job.pages = pages;
    job.size = 4;
    job.finishTime = 1700000000;
    return job;
}

}  // namespace coretest
