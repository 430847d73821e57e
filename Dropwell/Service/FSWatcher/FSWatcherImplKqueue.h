// The kqueue implementation of the watcher: registrations of the vnode filter,
// and the read loop that turns what kqueue reports into change records.
#pragma once

#include "DirectoryChanges.h"
#include "FSWatcherImpl.h"

#include <atomic>
#include <vector>

struct kevent;

namespace dwfs {

class wxFSWatcherImplKqueue : public wxFSWatcherImpl {
public:
    explicit wxFSWatcherImplKqueue(wxFileSystemWatcherBase* watcher);
    ~wxFSWatcherImplKqueue() override;

    bool Init() override;
    bool RemoveAll() override;
    // Runs turns of one second until StopWatch, whose call ends the turn under
    // way at once; returns true.
    bool ReadEvents() override;
    void StopWatch() override;
    int ReadEventsOnce(int timeoutMs) override;
    bool Behind() const override;

protected:
    bool DoAdd(const EntryPtr& entry) override;
    bool DoRemove(const EntryPtr& entry) override;

private:
    // A record built under the watcher's lock and handed over after it, unless
    // the entry it came from has been removed meanwhile.
    struct PendingRecord {
        wxFileSystemWatcherEvent event;
        std::weak_ptr<wxFSWatchEntryKq> from;
        bool fromEndedWatch = false;  // the DELETE of a watch that ended with it
    };

    EntryPtr FindEntry(const struct kevent& event) const;
    // names: the names that came or went in the folder; records: the changes of the watched path itself.
    void ProcessNativeEvent(const EntryPtr& entry, unsigned flags, std::vector<NameChange>& names,
                            std::vector<PendingRecord>& records);
    std::vector<NameChange> FindChanges(const EntryPtr& entry);
    // Each record of a name is made as it is handed over (after the watcher's
    // lock), so that a change of thousands of names holds no record of each at once.
    int HandOverNames(const std::weak_ptr<wxFSWatchEntryKq>& from, const wxString& folder,
                      const std::vector<NameChange>& changes);
    int HandOver(const std::vector<PendingRecord>& records);  // how many were handed over

    int m_kfd = -1;
    int m_wakeFd = -1;  // written by StopWatch: a wait of the read loop ends at once
    std::atomic<bool> m_stop{false};
};

}  // namespace dwfs
