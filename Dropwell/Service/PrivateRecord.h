// The service keeps records of each user's own (what it placed, the mappings
// it follows) in the service folder, which every local user may write.
#pragma once

#include <cstddef>
#include <string>

#include <wx/string.h>

// The service folder's file of this user's record named stem:
// "<service folder>/<stem>-<uid>.txt".
wxString PrivateRecordPath(const wxString& stem);

// Reads the record at path whole into text. Only a plain file of this user's
// with a single link is read, so that nobody else can put words into it (a
// link, or a hard link of another user's making, included), and at most
// maxBytes. False with errno set otherwise: ENOENT when there is none, EPERM
// when it is not such a file or is larger.
bool ReadPrivateRecord(const wxString& path, std::string& text, size_t maxBytes);
