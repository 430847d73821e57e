// What tells one file or folder from another that later takes its path: the
// device and inode, for a folder also its birth time where the file system
// keeps one (a folder removed and made again at once may get the very inode
// back), and for a file its size and modification time.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdint>
#include <optional>

#include <wx/string.h>

struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t mtimeNs = 0;
    std::int64_t birthNs = 0;  // a folder's birth time; 0 where unknown
    bool folder = false;

    // The same object on disk, unchanged: a folder by device, inode and birth
    // time (its other times change with every file placed in it).
    bool Matches(const FileIdentity& other) const {
        if (device != other.device || inode != other.inode || folder != other.folder) return false;
        if (folder) return birthNs == 0 || other.birthNs == 0 || birthNs == other.birthNs;
        return size == other.size && mtimeNs == other.mtimeNs;
    }
};

inline FileIdentity IdentityFromStat(const struct stat& st) {
    FileIdentity id;
    id.device = static_cast<std::uint64_t>(st.st_dev);
    id.inode = static_cast<std::uint64_t>(st.st_ino);
    id.folder = S_ISDIR(st.st_mode);
    id.size = id.folder ? 0 : static_cast<std::uint64_t>(st.st_size);
    id.mtimeNs = id.folder ? 0 : static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return id;
}

// The regular file or real folder at path itself (a link is not followed and
// counts as nothing).
inline std::optional<FileIdentity> EntryIdentity(const wxString& path) {
    struct stat st;
    if (::lstat(path.fn_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) return std::nullopt;
    return IdentityFromStat(st);
}

// The folder that path leads to now (links on the way followed, as the
// mapping's own path may hold them), with its birth time where the file
// system gives one; none when it is no folder.
inline std::optional<FileIdentity> FolderIdentity(const wxString& path) {
    struct statx stx;
    if (::statx(AT_FDCWD, path.fn_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &stx) != 0 || !S_ISDIR(stx.stx_mode)) {
        return std::nullopt;
    }
    FileIdentity id;
    id.device = makedev(stx.stx_dev_major, stx.stx_dev_minor);
    id.inode = stx.stx_ino;
    id.folder = true;
    if (stx.stx_mask & STATX_BTIME) {
        id.birthNs = static_cast<std::int64_t>(stx.stx_btime.tv_sec) * 1000000000 + stx.stx_btime.tv_nsec;
    }
    return id;
}
