// The folders of the service itself: whether a mapped folder may be used, and
// the staging folder that downloads are written into before they are placed.
#pragma once

#include <wx/string.h>

namespace ServiceFolders {

// Whether the service may use folder now: this user's own (nothing of the
// service's, not even a probe of whether it can be written, goes into a
// folder another user controls) and writable. The answer is kept a while.
bool Served(const wxString& folder);
// The kept answer on folder is forgotten: it is probed again when next asked
// (a folder mounted read-only again shows nothing in its own attributes).
void ForgetServed(const wxString& folder);

// The staging folder of downloads (created when missing), with a trailing separator.
wxString Staging();
// Empties and removes the staging folder, and the private temporary folder
// it lies in when this process made one.
void RemoveStaging();

}  // namespace ServiceFolders
