// The lock that lets one dropwell-host run per user and root. Its place is
// derived from the user's id and the root (VEQ_ROOT) alone, never from
// variables that differ between a desktop session and ssh, cron or a service
// unit: the user's home folder as the user database names it, under the root,
// with the user's id and the root's suffix in the file's name. For a user the
// database does not know, a folder named after the user's id in the system's
// temporary folder (under the root) takes the home's place.
#pragma once

#include <string>

namespace hostlock {

// The folder of this user's host lock.
std::string LockFolder();
// The lock file in it.
std::string LockFilePath(const std::string& folder);

// Takes this user's host lock of the root for the life of the process. On
// failure prints what is wrong and what to do, and returns false.
bool LockHost();

}  // namespace hostlock
