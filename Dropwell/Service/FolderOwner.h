// Whose a mapped folder is. The mapping file lies in a folder every local user
// may write, so another user can map the service's mailboxes to a folder of
// theirs; the service serves only folders that no other user controls.
#pragma once

#include <chrono>
#include <sys/types.h>

#include <wx/string.h>

namespace FolderOwner {

// Whether owner is the service's user or root, the users it trusts.
bool TrustedOwner(uid_t owner);

enum class Verdict {
    Ours,         // the service's user's (or root's) all the way
    OtherUsers,   // another user owns it, a folder above it or a link on the way,
                  // or can change a folder above it
    Unknown       // it, or a folder above it, cannot be examined (missing, no access)
};

// Examines folder (an absolute path): every link on the way and, once links
// are resolved, the folder and every folder above it must belong to this
// process's user or to root, and no folder above it may be writable by
// another user (other than through a sticky folder such as /tmp, or a group
// of the user's own).
Verdict Examine(const wxString& folder);

// Whether another user controls folder (Examine's OtherUsers). Such a folder
// is logged, and given the warning icon, the first time it is found (again
// after it was found the service's own in between).
bool OtherUsersFolder(const wxString& folder);

// Whether the service may place files in folder: only when it is found the
// service's own (another user's is logged as by OtherUsersFolder).
bool ServiceMayUse(const wxString& folder);

// Both keep Examine's answer per folder (FolderAnswerCache) for up to this
// long, while the folder itself is unchanged: every job placed asks.
constexpr std::chrono::seconds kAnswerKeptAtMost{2};

}  // namespace FolderOwner
