// A mapped folder being removed item by item (rm -rf, a file manager, a network
// disk) must be able to go: no file is placed in it while its deletions are
// held, and the files placed since the removal can have begun are taken back. Their jobs stay on the controller and arrive again later.
#include "DropwellImpl.h"

#include "FolderWatcher.h"
#include "JobPaths.h"
#include "Logger.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

bool DropwellImpl::PlacementWaitsForDeletions(const wxString& folder, int jobId) {
    if (!m_deletionHold.Holding(JobPaths::WithoutTrailingSeparator(folder))) return false;
    VEQLOG(Debug) << "Job " << jobId << " waits: deletions in folder " << folder << " are being held";
    return true;
}

void DropwellImpl::TakeBackRecentPlacements(const wxString& folder) {
    // The removal began after the watcher last took in changes before this one.
    const std::vector<wxString> recent =
        m_recentPlacements.Take(folder, FolderWatcher::GetInstance()->ChangesSince());
    size_t takenBack = 0;
    for (const wxString& path : recent) {
        if (m_placed->Check(path) != PlacedFiles::Owner::Placed) continue;
        // Forgotten first: its deletion, when the watcher reports it, is no user's.
        m_placed->Forget(path);
        if (::unlink(path.fn_str()) == 0) {
            VEQLOG(Debug) << "Took back " << path << ", placed as deletions began in folder " << folder;
            ++takenBack;
        } else {
            VEQLOG(Debug) << "Could not take back " << path << ": " << std::strerror(errno);
            m_placed->Note(path);
        }
    }
    if (takenBack == 0) return;
    // The mailboxes of the folder are reconciled again after a while; their
    // placements wait for as long as the deletions are held.
    std::vector<std::pair<wxString, wxString>> mailboxes;
    {
        std::lock_guard<std::recursive_mutex> lock(m_serversLock);
        for (const auto& server : m_servers) {
            for (const auto& [id, mapping] : server.MappedFolders) {
                const wxString mapped = JobPaths::WithoutTrailingSeparator(mapping.Folder);
                if (mapped == folder || folder.StartsWith(mapped + "/")) mailboxes.emplace_back(server.NameIP, id);
            }
        }
    }
    for (const auto& [nameIP, mailboxId] : mailboxes) DownloadFailed(nameIP, mailboxId);
}
