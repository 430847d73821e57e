/*
 * Keeps one BackOff per server, mailbox and job under one lock. Failed grows a job's wait and
 * records which folder and fault it concerns. Until tells callers whether the job still waits.
 * Succeeded drops the job's entry, and Reset drops placement waits when their folder changes, or
 * every wait when the folder is empty.
 */
#include "JobBackOffs.h"

#include "JobPaths.h"
#include "Logger.h"

std::optional<BackOff::Clock::time_point> JobBackOffs::Until(const wxString& server, const wxString& mailbox,
                                                             int jobId, BackOff::Clock::time_point now) {
    std::lock_guard<std::mutex> lock(m_lock);
    const auto found = m_entries.find({server, mailbox, jobId});
    if (found == m_entries.end() || !found->second.wait.Waiting(now)) return std::nullopt;
    return found->second.wait.Until();
}

void JobBackOffs::Failed(const wxString& server, const wxString& mailbox, int jobId, Fault fault,
                         BackOff::Clock::time_point now) {
    // The mapping callback runs before the lock is taken, so it never runs while m_lock is held.
    const wxString folder = m_mappedFolder(server, mailbox);
    std::lock_guard<std::mutex> lock(m_lock);
    Entry& entry = m_entries[{server, mailbox, jobId}];
    const auto wait = entry.wait.Failed(now);
    // A zero wait leaves the entry's folder and fault as they were, and logs nothing.
    if (wait == BackOff::Clock::duration::zero()) return;
    entry.folder = JobPaths::WithoutTrailingSeparator(folder);
    entry.fault = fault;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait).count();
    if (fault == Fault::Placement) {
        VEQLOG(Debug) << "Job " << jobId << " could not be placed; tried again in " << seconds << " s unless folder "
                      << folder << " changes";
    } else {
        VEQLOG(Debug) << "Job " << jobId << " of mailbox " << mailbox << " on " << server
                      << " could not be fetched; tried again in " << seconds << " s";
    }
}

void JobBackOffs::Succeeded(const wxString& server, const wxString& mailbox, int jobId) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_entries.erase({server, mailbox, jobId});
}

void JobBackOffs::Reset(const wxString& folder) {
    std::lock_guard<std::mutex> lock(m_lock);
    for (auto entry = m_entries.begin(); entry != m_entries.end();) {
        const wxString& own = entry->second.folder;
        // An entry for "/a/b" matches a change in "/a/b" or "/a/b/c", but not one in "/a/bc",
        // because of the appended separator.
        const bool inFolder = own == folder || folder.StartsWith(own + "/");
        const bool ends = folder.empty() || (entry->second.fault == Fault::Placement && inFolder);
        entry = ends ? m_entries.erase(entry) : std::next(entry);
    }
}
