#include "FolderOwner.h"

#include "FolderAnswerCache.h"
#include "Logger.h"
#include "VEQHelper.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>

namespace FolderOwner {

bool TrustedOwner(uid_t owner) {
    return owner == ::geteuid() || owner == 0;
}

namespace {

// Whether a user other than ours (and root) can rename or replace what lies in
// the folder described by info.
bool OthersCanChangeEntries(const struct stat& info) {
    if ((info.st_mode & S_ISVTX) != 0) return false;  // only the owner of an entry may move it
    if ((info.st_mode & S_IWOTH) != 0) return true;
    return (info.st_mode & S_IWGRP) != 0 && info.st_gid != ::getegid() && info.st_gid != 0;
}

// Every link on the way, as written: a link of another user can be turned
// elsewhere at any time.
Verdict ExamineLinks(const std::string& path) {
    std::string prefix;
    size_t start = 1;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        prefix = path.substr(0, end);
        start = end + 1;
        if (prefix.empty() || prefix.back() == '/') continue;
        struct stat info;
        if (::lstat(prefix.c_str(), &info) != 0) return Verdict::Unknown;
        if (S_ISLNK(info.st_mode) && !TrustedOwner(info.st_uid)) return Verdict::OtherUsers;
    }
    return Verdict::Ours;
}

// The folder and the folders above it, with links resolved.
Verdict ExamineFolders(const std::string& canonical) {
    std::string prefix = canonical;
    for (bool last = true;; last = false) {
        struct stat info;
        if (::stat(prefix.empty() ? "/" : prefix.c_str(), &info) != 0) return Verdict::Unknown;
        if (!TrustedOwner(info.st_uid) || (!last && OthersCanChangeEntries(info))) return Verdict::OtherUsers;
        if (prefix.empty()) return Verdict::Ours;
        prefix.erase(prefix.rfind('/'));
    }
}

std::mutex g_refusedLock;
std::set<std::string> g_refused;  // folders logged as another user's; under g_refusedLock

}  // namespace

Verdict Examine(const wxString& folder) {
    const std::string path(folder.fn_str());
    if (path.empty() || path.front() != '/') return Verdict::Unknown;
    const Verdict links = ExamineLinks(path);
    if (links != Verdict::Ours) return links;
    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved)) return Verdict::Unknown;
    std::string canonical(resolved);
    if (canonical == "/") canonical.clear();
    return ExamineFolders(canonical);
}

namespace {

// Notes the verdict on folder; another user's folder is logged once.
void Note(const wxString& folder, Verdict verdict) {
    const std::string path(folder.fn_str());
    {
        std::lock_guard<std::mutex> lock(g_refusedLock);
        if (verdict == Verdict::Ours) g_refused.erase(path);
        if (verdict != Verdict::OtherUsers || !g_refused.insert(path).second) return;
    }
    VEQLOG(Error) << "Folder " << folder
                  << " is not this user's: another user owns it or can change it, so the service places nothing "
                     "there and deletes no job for what happens there";
    VEQHelper::ChangeFolderIcon(folder, true);
}

// Examine's answer as kept; a folder that cannot be examined is examined again each time.
Verdict KeptVerdict(const wxString& folder) {
    static FolderAnswerCache<Verdict> verdicts(kAnswerKeptAtMost);
    return verdicts.Get(
        folder, [&] { return Examine(folder); }, [](const Verdict& verdict) { return verdict != Verdict::Unknown; });
}

}  // namespace

bool OtherUsersFolder(const wxString& folder) {
    const Verdict verdict = KeptVerdict(folder);
    Note(folder, verdict);
    return verdict == Verdict::OtherUsers;
}

bool ServiceMayUse(const wxString& folder) {
    const Verdict verdict = KeptVerdict(folder);
    Note(folder, verdict);
    return verdict == Verdict::Ours;
}

}  // namespace FolderOwner
