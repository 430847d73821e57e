// The classes beside the core, made once the record of placed files is
// loaded and wired to the core's mappings, jobs database, connections and
// watcher.
#include "DropwellImpl.h"

#include "FolderOwner.h"
#include "FolderWatcher.h"
#include "JobPaths.h"

// Every helper is handed references to m_placed and m_deletionHold, so m_placed must already be
// set here. The callbacks capture this and reach members such as m_decision and m_deletionFlow
// only when they are called, not while they are built.
void DropwellImpl::MakeHelpers() {
    // Gives the folder exactly as the mapping holds it, or nullopt when the server's mailbox has
    // no mapping. Placement and the deletion flow share this one lookup.
    const auto mappedFolder = [this](const wxString& server, const wxString& mailbox) -> std::optional<wxString> {
        wxString password, folder;
        if (!GetFolderMapDetails(server, mailbox, password, folder)) return std::nullopt;
        return folder;
    };

    m_decision = std::make_unique<DeletionDecision>(
        *m_placed, [this](const PlacedJob& placedFor, const wxString& directory, const wxString& fileName) {
            // Takes m_serversLock before m_jobsLock, the same order ReconcileMailbox and
            // PageFolderOfAnotherJob use.
            std::lock_guard<std::recursive_mutex> servers(m_serversLock);
            std::lock_guard<std::recursive_mutex> jobs(m_jobsLock);
            return FindDeletedJob(m_servers, m_jobsDB, directory, fileName, placedFor);
        });
    DeletionFlow::Calls calls;
    calls.listAgain = [this](const wxString& folder) {
        const bool mapped = ListMailboxesAgain([&](const wxString&, const wxString& mappedFolder) {
            // A folder matches its mapping or anything below it. Adding the "/" keeps a mapping of
            // "/scans/a" from matching "/scans/ab".
            return folder == mappedFolder || folder.StartsWith(mappedFolder + "/");
        });
        // The connection thread is woken only when at least one mapped mailbox matched.
        if (mapped) WakeConnectionThread();
    };
    calls.decide = [this](const HeldDeletion& held) { return m_decision->Decide(held); };
    calls.queue = [this](const PendingDeletion& pending) { return m_pendingDeletions.Add(pending); };
    calls.connected = [this](const wxString& server) {
        const ServerConnectionPtr connection = FindConnection(server);
        // A server with no connection found counts as not connected, just like one whose
        // connection is lost.
        return connection && !connection->IsLost();
    };
    calls.send = [this](const HeldDeletion& held, const DeletedJob& found) { return SendDeletion(held, found); };
    calls.mappedFolder = mappedFolder;
    calls.listAt = [this](const wxString& server, const wxString& mailbox, BackOff::Clock::time_point at) {
        // Listing at a given time goes through DownloadFailed's back-off, as in reconciliation
        // with now() or now() plus a wait.
        DownloadFailed(server, mailbox, at);
    };
    m_deletionFlow = std::make_unique<DeletionFlow>(m_deletionHold, *m_placed, calls);

    FolderWatcher* watcher = FolderWatcher::GetInstance();
    PlacementWatch watch;
    watch.coming = [watcher](const wxString& folder, const wxString& name) { watcher->FileComing(folder, name); };
    watch.settled = [watcher](const wxString& folder, const wxString& name, bool placed) {
        watcher->FileSettled(folder, name, placed);
    };
    watch.watchPageFolder = [watcher](const wxString& pageFolder) { watcher->AddSubFolderEntry(pageFolder); };
    Placement::Calls placing;
    // Once a job is placed under another stem, its entry in m_jobsDB takes that name, so later
    // lookups use the name on disk. If the server, mailbox or job is no longer known, nothing
    // changes.
    placing.renamed = [this](const PlacedJob& owner, const wxString& stem) {
        std::lock_guard<std::recursive_mutex> lock(m_jobsLock);
        const auto server = m_jobsDB.find(owner.server);
        if (server == m_jobsDB.end()) return;
        const auto mailbox = server->second.find(owner.mailbox);
        if (mailbox == server->second.end()) return;
        const auto job = mailbox->second.find(owner.jobId);
        if (job != mailbox->second.end()) job->second.fileName = stem;
    };
    placing.mappedFolder = mappedFolder;
    m_placement = std::make_unique<Placement>(*m_placed, m_deletionHold, watch, placing);

    PageFolderBuild::Calls pages;
    // The search matches PageFolderOfAnotherJob. A paged job named stem in any mailbox mapped to
    // the same folder, other than the owner itself, holds the name. An unmapped owner yields
    // false.
    pages.anotherJobsName = [this](const PlacedJob& owner, const wxString& stem) {
        wxString password, folder;
        if (!GetFolderMapDetails(owner.server, owner.mailbox, password, folder)) return false;
        folder = JobPaths::WithoutTrailingSeparator(folder);
        std::lock_guard<std::recursive_mutex> servers(m_serversLock);
        std::lock_guard<std::recursive_mutex> jobs(m_jobsLock);
        for (const auto& server : m_servers) {
            const auto serverJobs = m_jobsDB.find(server.NameIP);
            if (serverJobs == m_jobsDB.end()) continue;
            for (const auto& [id, mapping] : server.MappedFolders) {
                if (JobPaths::WithoutTrailingSeparator(mapping.Folder) != folder) continue;
                const auto mailboxJobs = serverJobs->second.find(id);
                if (mailboxJobs == serverJobs->second.end()) continue;
                for (const auto& [otherId, other] : mailboxJobs->second) {
                    const bool same = server.NameIP == owner.server && id == owner.mailbox && otherId == owner.jobId;
                    if (!same && JobPaths::IsPaged(other) && other.fileName == stem) return true;
                }
            }
        }
        return false;
    };
    pages.mayGoIn = [this](const wxString& folder, const PlacedJob& owner, std::uint64_t deletionsBefore) {
        // The mapping may have changed meanwhile, or the folder's deletions be held now.
        wxString password, now;
        // Trailing separators are dropped before comparing, so a mapping of "/scans/a/" still
        // equals "/scans/a".
        return GetFolderMapDetails(owner.server, owner.mailbox, password, now) &&
               JobPaths::WithoutTrailingSeparator(now) == folder && FolderOwner::ServiceMayUse(folder) &&
               !m_deletionFlow->PlacementWaits(folder, owner.jobId, deletionsBefore);
    };
    // The callback takes a page folder off the watcher.
    m_removal = std::make_unique<PlacedRemoval>(
        *m_placed, [watcher](const wxString& pageFolder) { watcher->RemoveSubFolderEntry(pageFolder); });
    // Uses the same watch hooks as m_placement.
    m_pageFolders = std::make_unique<PageFolderBuild>(*m_placement, *m_placed, m_deletionHold, m_backOffs, watch,
                                                      pages);
}
