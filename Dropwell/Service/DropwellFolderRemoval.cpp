// A mapped folder being removed item by item (rm -rf, a file manager, a network
// disk) must be able to go: a file placed in it meanwhile would keep it, and
// the removal would end as the deletion of single files.
#include "DropwellImpl.h"

#include "JobPaths.h"
#include "Logger.h"

bool DropwellImpl::PlacementWaitsForDeletions(const wxString& folder, int jobId) {
    if (!m_deletionHold.Holding(JobPaths::WithoutTrailingSeparator(folder))) return false;
    VEQLOG(Debug) << "Job " << jobId << " waits: deletions in folder " << folder << " are being held";
    return true;
}

bool DropwellImpl::JobWaitsForDeletions(const wxString& nameIP, const wxString& mailboxId, int jobId) {
    wxString password, folder;
    if (!GetFolderMapDetails(nameIP, mailboxId, password, folder)) return false;
    if (!PlacementWaitsForDeletions(folder, jobId)) return false;
    // No failure: the mailbox is looked at again once the hold may be over.
    DownloadFailed(nameIP, mailboxId, BackOff::Clock::now() + kDeletionHold);
    return true;
}
