// A mapped folder being removed item by item (rm -rf, a file manager, a network
// disk) must be able to go: a file placed in it meanwhile would keep it, and
// the removal would end as the deletion of single files. A download that saw
// a deletion in its folder since it began is not placed: it waits.
#include "DropwellImpl.h"

#include "JobPaths.h"
#include "Logger.h"

bool DropwellImpl::PlacementWaitsForDeletions(const wxString& folder, int jobId, std::uint64_t mark) {
    const wxString plain = JobPaths::WithoutTrailingSeparator(folder);
    if (!m_deletionHold.Holding(plain) && !m_deletionHold.DeletedSince(plain, mark)) return false;
    VEQLOG(Debug) << "Job " << jobId << " waits: files were deleted in folder " << folder << " during its download";
    return true;
}

void DropwellImpl::KeepDeletedFiles(const wxString& folder, const std::vector<HeldDeletion>& kept) {
    for (const HeldDeletion& deletion : kept) m_placed->DeletionDecided(deletion.folder + "/" + deletion.fileName);
    bool mapped = false;
    {
        std::lock_guard<std::recursive_mutex> servers(m_serversLock);
        for (auto& server : m_servers) {
            for (auto& [id, mapping] : server.MappedFolders) {
                const wxString mappedFolder = JobPaths::WithoutTrailingSeparator(mapping.Folder);
                if ((folder == mappedFolder || folder.StartsWith(mappedFolder + "/")) &&
                    mapping.Status == DROPWELL::kMappingReconciled) {
                    mapping.Status = DROPWELL::kMappingToReconcile;
                    mapped = true;
                }
            }
        }
    }
    if (mapped) WakeConnectionThread();
}

bool DropwellImpl::JobWaitsForDeletions(const wxString& nameIP, const wxString& mailboxId, int jobId) {
    wxString password, folder;
    if (!GetFolderMapDetails(nameIP, mailboxId, password, folder)) return false;
    if (!PlacementWaitsForDeletions(folder, jobId, m_deletionHold.Mark())) return false;
    // No failure: the mailbox is looked at again once the hold may be over.
    DownloadFailed(nameIP, mailboxId, BackOff::Clock::now() + DeletionRule::kWaitForHeldDeletions);
    return true;
}
