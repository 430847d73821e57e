#include "FSWatchEntryKq.h"

#include "DirectoryChanges.h"
#include "Logger.h"

#include "veq_kqueue/event.h"

#include <wx/filefn.h>

#include <sys/stat.h>

#include <algorithm>

namespace dwfs {

wxFSWatchEntryKq::wxFSWatchEntryKq(const wxFSWatchInfo& info) : m_info(info) {
    m_fd = kq_vnode_open(m_info.path.fn_str());
    if (m_fd == -1) VEQLOG(Error) << "Unble to open dir :" << m_info.path;
}

wxFSWatchEntryKq::~wxFSWatchEntryKq() { Close(); }

std::vector<NameChange> wxFSWatchEntryKq::RefreshState() {
    std::vector<std::string> now;
    if (wxDirExists(m_info.path) && !ReadSortedNames(std::string(m_info.path.fn_str()), now))
        VEQLOG(Error) << "Unble to open dir :" << m_info.path;
    // A file still coming that this read did not find may have come and gone
    // already: it keeps counting until its placement is over (EndComing).
    for (auto coming = m_coming.begin(); coming != m_coming.end();) {
        const auto at = std::lower_bound(now.begin(), now.end(), *coming);
        if (at != now.end() && *at == *coming) {
            coming = m_coming.erase(coming);
        } else {
            now.insert(at, *coming);
            ++coming;
        }
    }
    const std::vector<std::string> before(m_names.begin(), m_names.end());
    std::vector<NameChange> changes = CompareSortedNames(before, now);
    m_names = std::set<std::string>(now.begin(), now.end());
    return changes;
}

std::vector<NameChange> wxFSWatchEntryKq::RefreshNames(const std::set<std::string>& changed) {
    std::vector<NameChange> changes;
    for (const std::string& name : changed) {
        struct stat st;
        const bool there = ::lstat(PathOf(name).c_str(), &st) == 0;
        // As in a whole read: a name still coming counts until its placement is over.
        const bool coming = m_coming.count(name) > 0;
        if (there && coming) m_coming.erase(name);
        if ((there || coming) && m_names.insert(name).second) {
            changes.push_back({name, wxFSW_EVENT_CREATE});
        } else if (!there && !coming && m_names.erase(name)) {
            changes.push_back({name, wxFSW_EVENT_DELETE});
        }
    }
    return changes;
}

std::string wxFSWatchEntryKq::PathOf(const std::string& name) const {
    return std::string(wxFileName::DirName(m_info.path).GetPath(wxPATH_GET_SEPARATOR).fn_str()) + name;
}

void wxFSWatchEntryKq::AddComing(const std::string& name) {
    m_coming.insert(name);
    m_names.insert(name);
}

bool wxFSWatchEntryKq::EndComing(const std::string& name) {
    if (!m_coming.erase(name)) return false;  // a read found it: its deletion shows in a later read
    struct stat st;
    if (::lstat(PathOf(name).c_str(), &st) == 0) return false;
    m_names.erase(name);
    return true;
}

bool wxFSWatchEntryKq::Close() {
    if (m_fd == -1) return false;
    if (kq_vnode_close(m_fd) != 0) VEQLOG(Error) << "Unable to close path :" << m_info.path;
    m_fd = -1;
    return true;
}

}  // namespace dwfs
