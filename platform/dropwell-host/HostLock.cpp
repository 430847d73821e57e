#include "HostLock.h"

#include "VeqRoot.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace hostlock {

namespace {

// The user's home as the user database names it; empty when it knows none
// (or names no absolute path).
std::string DatabaseHome() {
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir ||
        found->pw_dir[0] != '/')
        return std::string();
    return found->pw_dir;
}

// The lock's folder for a user the database does not know: named after the
// user's id alone in the system's temporary folder. $HOME, which differs
// between sessions, is no place every host of the user would agree on.
std::string UidFolder() {
    return veqplatform::UnderRoot("/tmp") + "/.veqora-dropwell-host-" + std::to_string(::geteuid());
}

// Makes folder and the folders above it that are missing (the last one only
// this user's); errno of the first failure.
bool MakeFolders(const std::string& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) return true;
    const size_t slash = folder.rfind('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolders(folder.substr(0, slash))) return false;
    return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

// Whether the folder is this user's and no other user can write it (a group
// that may write is the user's own). Below a root other than "/" (a staged
// tree, a test's folder) it is made when missing; a real home folder never is.
// The folder named after the user's id (uidFolder) is made when missing, and
// must be a folder itself: a link planted at its name is refused. Prints what
// is wrong when it is not.
bool PrivateFolder(const std::string& folder, bool uidFolder) {
    const std::string& root = veqplatform::RootPrefix();
    const bool belowStagedRoot = !root.empty() && folder.compare(0, root.size() + 1, root + "/") == 0;
    struct stat info {};
    if (((belowStagedRoot || uidFolder) && !MakeFolders(folder)) ||
        (uidFolder ? ::lstat(folder.c_str(), &info) : ::stat(folder.c_str(), &info)) != 0) {
        std::fprintf(stderr,
                     "dropwell-host: the folder of this user's host lock, %s, cannot be used (%s); the service "
                     "does not start. Make it a folder of this user's that only this user can write.\n",
                     folder.c_str(), std::strerror(errno));
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        std::fprintf(stderr,
                     "dropwell-host: the folder of this user's host lock, %s, is not a folder; the service does "
                     "not start. Make it a folder of this user's that only this user can write.\n",
                     folder.c_str());
        return false;
    }
    if (info.st_uid != ::geteuid() || (info.st_mode & S_IWOTH) != 0 ||
        ((info.st_mode & S_IWGRP) != 0 && info.st_gid != ::getegid())) {
        std::fprintf(stderr,
                     "dropwell-host: the folder of this user's host lock, %s (owner uid %lu, mode %03o), is not "
                     "this user's alone: another user could remove the lock; the service does not start. Give "
                     "it to this user and close it to the writes of others (chmod go-w).\n",
                     folder.c_str(), static_cast<unsigned long>(info.st_uid),
                     static_cast<unsigned>(info.st_mode & 0777));
        return false;
    }
    return true;
}

// Holds a shared lock on the folder for the life of the process: the
// age-based cleaning of the temporary folder (systemd-tmpfiles) passes over a
// folder so locked, and so never removes the lock file of a host that runs
// for weeks.
bool KeepFromCleaning(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || ::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        std::fprintf(stderr,
                     "dropwell-host: the folder of this user's host lock, %s, cannot be locked (%s); the service "
                     "does not start.\n",
                     folder.c_str(), std::strerror(errno));
        if (fd >= 0) ::close(fd);
        return false;
    }
    return true;  // the descriptor stays open until the process ends
}

// The process holding a flock on the file, as the kernel lists it; 0 when it
// lists none (it never names a process that no longer runs).
long LockHolder(const struct stat& file) {
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        if (line.find("->") != std::string::npos) continue;  // one waiting, not holding
        std::istringstream fields(line);
        std::string number, kind, mode, access, device;
        long pid = 0;
        if (!(fields >> number >> kind >> mode >> access >> pid >> device) || kind != "FLOCK") continue;
        unsigned major = 0, minor = 0;
        unsigned long long inode = 0;
        if (std::sscanf(device.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3) continue;
        if (major == major(file.st_dev) && minor == minor(file.st_dev) && inode == file.st_ino &&
            pid != ::getpid())
            return pid;
    }
    return 0;
}

}  // namespace

std::string LockFolder() {
    const std::string home = DatabaseHome();
    return home.empty() ? UidFolder() : veqplatform::UnderRoot(home);
}

std::string LockFilePath(const std::string& folder) {
    return folder + "/.veqora-dropwell-host-" + std::to_string(::geteuid()) + veqplatform::RootSuffix() + ".lock";
}

bool LockHost() {
    const std::string folder = LockFolder();
    const bool uidFolder = DatabaseHome().empty();
    if (!PrivateFolder(folder, uidFolder)) return false;
    if (uidFolder && !KeepFromCleaning(folder)) return false;
    const std::string path = LockFilePath(folder);
    // flock needs no write access: a lock file made before still serves on a
    // file system that has become read-only.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0 && (errno == EROFS || errno == EACCES)) {
        const int error = errno;
        fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) errno = error;
    }
    if (fd < 0 && errno != ELOOP) {
        std::fprintf(stderr,
                     "dropwell-host: the lock file %s cannot be made (%s); the service does not start. Make its "
                     "folder writable for this user (once the file is there, it may be read-only again).\n",
                     path.c_str(), std::strerror(errno));
        return false;
    }
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
        info.st_nlink != 1) {
        std::fprintf(stderr,
                     "dropwell-host: %s is not a lock file of this user's (a link, another kind of file, another "
                     "user's file or one with several names); the service does not start. Remove it: the next "
                     "start makes it anew.\n",
                     path.c_str());
        if (fd >= 0) ::close(fd);
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const long holder = LockHolder(info);
        if (holder > 0) {
            std::fprintf(stderr,
                         "dropwell-host: another dropwell-host (pid %ld) already runs for this user on this root; "
                         "this one does not start. Stop that one first (kill -TERM %ld) to start this one.\n",
                         holder, holder);
        } else {
            std::fprintf(stderr,
                         "dropwell-host: another dropwell-host already runs for this user on this root (it holds "
                         "%s); this one does not start. Stop that one first to start this one.\n",
                         path.c_str());
        }
        ::close(fd);
        return false;
    }
    return true;  // the descriptor stays open, and locked, until the process ends
}

}  // namespace hostlock
