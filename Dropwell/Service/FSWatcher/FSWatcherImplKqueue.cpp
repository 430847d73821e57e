#include "FSWatcherImplKqueue.h"

#include "DirectoryChanges.h"
#include "FileSystemWatcherBase.h"
#include "Logger.h"

#include "veq_kqueue/event.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <wx/filefn.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

namespace dwfs {

namespace {

constexpr unsigned kAllNotes =
    NOTE_DELETE | NOTE_WRITE | NOTE_EXTEND | NOTE_ATTRIB | NOTE_LINK | NOTE_RENAME | NOTE_REVOKE | NOTE_LOST;

wxFileSystemWatcherEvent Record(int changeType, const wxFileName& path, const wxFileName& newPath) {
    wxFileSystemWatcherEvent record;
    record.changeType = changeType;
    record.path = path;
    record.newPath = newPath;
    return record;
}

}  // namespace

wxFSWatcherImplKqueue::wxFSWatcherImplKqueue(wxFileSystemWatcherBase* watcher) : wxFSWatcherImpl(watcher) {}

wxFSWatcherImplKqueue::~wxFSWatcherImplKqueue() {
    m_watches.clear();  // ends every registration before the queue goes
    if (m_kfd != -1 && close(m_kfd) != 0) VEQLOG(Error) << "Error closing kqueue instance";
    if (m_wakeFd != -1) close(m_wakeFd);
}

bool wxFSWatcherImplKqueue::Init() {
    m_kfd = kqueue();
    if (m_kfd == -1) {
        VEQLOG(Error) << "Unable to create kqueue instance";
        return false;
    }
    // Without it a stop waits for the end of the read loop's turn.
    m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    return true;
}

bool wxFSWatcherImplKqueue::DoAdd(const EntryPtr& entry) {
    struct kevent change;
    EV_SET(&change, uintptr_t(entry->GetFileDescriptor()), EVFILT_VNODE, EV_ADD | EV_ENABLE | EV_CLEAR | EV_ERROR,
           kAllNotes, 0, entry.get());
    return kevent(m_kfd, &change, 1, nullptr, 0, nullptr) != -1;
}

bool wxFSWatcherImplKqueue::DoRemove(const EntryPtr& entry) {
    entry->Close();  // ends its registration
    return true;
}

bool wxFSWatcherImplKqueue::RemoveAll() {
    for (auto& [path, entry] : m_watches) DoRemove(entry);
    m_watches.clear();
    return true;
}

void wxFSWatcherImplKqueue::StopWatch() {
    {
        std::lock_guard<std::recursive_mutex> lock(m_watcher->Lock());
        RemoveAll();
    }
    m_stop = true;
    const uint64_t one = 1;
    if (m_wakeFd != -1 && write(m_wakeFd, &one, sizeof one) != sizeof one) {
        VEQLOG(Error) << "Unable to wake the watcher's read loop; it ends within a second";
    }
}

bool wxFSWatcherImplKqueue::ReadEvents() {
    while (!m_stop) {
        // Without a queue every wait fails at once; wait out the turn instead.
        if (ReadEventsOnce(1000) < 0) std::this_thread::sleep_for(std::chrono::seconds(1));
        m_watcher->OnReadTurn();
    }
    return true;
}

int wxFSWatcherImplKqueue::ReadEventsOnce(int timeoutMs) {
    struct kevent event;
    const timespec noWait{0, 0};
    int n = kevent(m_kfd, nullptr, 0, &event, 1, &noWait);
    if (n < 0 && m_kfd == -1) return -1;
    if (n == 0 && timeoutMs > 0) {
        // Nothing read is waiting: the queue's descriptor shows what comes
        // next, and the stop's wake-up ends the wait.
        pollfd waits[2] = {{m_kfd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        const int ready = poll(waits, m_wakeFd != -1 ? 2 : 1, timeoutMs);
        if (ready > 0 && !(waits[1].revents & POLLIN)) n = kevent(m_kfd, nullptr, 0, &event, 1, &noWait);
    }
    if (n <= 0 || event.flags == EV_ERROR) return 0;
    std::vector<NameChange> names;  // in the watched folder; handed over first
    std::vector<PendingRecord> records;
    std::weak_ptr<wxFSWatchEntryKq> from;
    wxString folder;
    {
        std::lock_guard<std::recursive_mutex> lock(m_watcher->Lock());
        EntryPtr entry = FindEntry(event);
        if (!entry) return 0;  // removed after kqueue reported it
        from = entry;
        folder = entry->GetPath();
        ProcessNativeEvent(entry, event.fflags, names, records);
    }
    return HandOverNames(from, folder, names) + HandOver(records);
}

bool wxFSWatcherImplKqueue::Behind() const {
    // The read loop takes one event per call and hands over its records
    // before it calls again: the queue knows whether it came back.
    return m_kfd != -1 && kq_behind(m_kfd) > 0;
}

wxFSWatcherImplKqueue::EntryPtr wxFSWatcherImplKqueue::FindEntry(const struct kevent& event) const {
    for (const auto& [path, entry] : m_watches)
        if (entry.get() == event.udata && uintptr_t(entry->GetFileDescriptor()) == event.ident) return entry;
    return nullptr;
}

void wxFSWatcherImplKqueue::ProcessNativeEvent(const EntryPtr& entry, unsigned flags, std::vector<NameChange>& names,
                                               std::vector<PendingRecord>& records) {
    const bool lost = flags & NOTE_LOST;
    flags &= kAllNotes & ~(NOTE_REVOKE | NOTE_LOST);
    const wxString basePath = entry->GetPath();
    const wxFileName base(basePath);
    if (lost) records.push_back({Record(wxFSW_EVENT_LOST, base, base), entry});
    while (flags != 0) {
        if ((flags & NOTE_WRITE) && wxDirExists(basePath)) {
            flags &= ~(NOTE_WRITE | NOTE_ATTRIB | NOTE_LINK);
            names = FindChanges(entry);
            // A name missing after lost changes was not seen deleted: it may
            // have gone with its folder, replaced by another of the same inode.
            if (lost) {
                names.erase(std::remove_if(names.begin(), names.end(),
                                           [](const NameChange& n) { return n.changeType == wxFSW_EVENT_DELETE; }),
                            names.end());
            }
        } else if (flags & NOTE_RENAME) {
            flags &= ~NOTE_RENAME;
            records.push_back({Record(wxFSW_EVENT_RENAME, base, wxFileName()), entry});
        } else if (flags & (NOTE_WRITE | NOTE_EXTEND)) {
            flags &= ~(NOTE_WRITE | NOTE_EXTEND);
            records.push_back({Record(wxFSW_EVENT_MODIFY, base, base), entry});
        } else if (flags & NOTE_DELETE) {
            flags &= ~NOTE_DELETE;
            // The watched path itself is gone: its watch ends with it, so that a
            // folder made again at that path is watched afresh when added.
            records.push_back({Record(wxFSW_EVENT_DELETE, base, base), {}, true});
            m_watches.erase(basePath);
            DoRemove(entry);
            m_watcher->ForgetWatch(basePath);
        } else if (flags & NOTE_ATTRIB) {
            flags &= ~NOTE_ATTRIB;
            records.push_back({Record(wxFSW_EVENT_ACCESS, base, base), entry});
        }
        flags &= ~NOTE_LINK;
    }
}

std::vector<NameChange> wxFSWatcherImplKqueue::FindChanges(const EntryPtr& entry) {
    // The names that changed, when the queue knows them all; else the whole folder.
    std::set<std::string> changed;
    const int taken = kq_vnode_take_names(
        m_kfd, entry->GetFileDescriptor(),
        [](const char* name, void* names) { static_cast<std::set<std::string>*>(names)->insert(name); }, &changed);
    return taken < 0 ? entry->RefreshState() : entry->RefreshNames(changed);
}

int wxFSWatcherImplKqueue::HandOverNames(const std::weak_ptr<wxFSWatchEntryKq>& from, const wxString& folderPath,
                                         const std::vector<NameChange>& changes) {
    const wxFileName folder = wxFileName::DirName(folderPath);
    const wxString prefix = folder.GetPath(wxPATH_GET_SEPARATOR);
    int handed = 0;
    for (const NameChange& change : changes) {
        if (from.expired()) break;  // removed meanwhile
        const wxString name(change.name.c_str(), *wxConvFileName);
        wxFileName path = folder;
        if (wxDirExists(prefix + name))
            path.AppendDir(name);
        else
            path.SetFullName(name);
        m_watcher->OnFileSystemEvent(Record(change.changeType, path, path));
        ++handed;
    }
    return handed;
}

int wxFSWatcherImplKqueue::HandOver(const std::vector<PendingRecord>& records) {
    int handed = 0;
    for (const PendingRecord& record : records) {
        if (!record.fromEndedWatch && record.from.expired()) continue;  // removed meanwhile
        m_watcher->OnFileSystemEvent(record.event);
        ++handed;
    }
    return handed;
}

}  // namespace dwfs
