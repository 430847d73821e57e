// Deletion mirroring: a job deleted on the server loses its file in the mapped
// folder, and a downloaded file the user deletes deletes its job on the server.
// Either way only what the service itself placed for that very job is touched.
#include "DropwellImpl.h"

#include "DropwellFileNames.h"
#include "JobPaths.h"
#include "Logger.h"
#include "VEQHelper.h"

bool DropwellImpl::DeleteJobFromFolder(const DROPWELL::stJobDetails& details, const wxString& mailboxId,
                                       const wxString& nameIP, int jobId) {
    wxString password, folder;
    if (!GetFolderMapDetails(nameIP, mailboxId, password, folder)) return false;
    const PlacedJob job = PlacedJob::Of(nameIP, mailboxId, jobId, details);
    const wxString path = JobPaths::JobPath(folder, details);
    if (!JobPaths::IsPaged(details)) return m_removal->RemoveFile(path, job);
    return DeleteMultiPageJPEGFile(path, job, PlacedRemoval::PagePaths(path, details));
}

bool DropwellImpl::DeleteMultiPageJPEGFile(const wxString& pageFolder, const PlacedJob& job,
                                           const std::vector<wxString>& pages) {
    return m_removal->RemovePageFolder(pageFolder, job, pages);
}

void DropwellImpl::JobDeletedFromFolder(const wxString& directory, const wxString& fileName,
                                        const FileIdentity& identity) {
    // The service's own passing files (the write probe's, a copy's part file)
    // are neither a job's nor a change by the user.
    if (VEQHelper::IsProbeFileName(fileName) || DropwellFileNames::IsPartFileName(fileName)) return;
    m_watcherCalls.Run([&] {
        const wxString folder = JobPaths::WithoutTrailingSeparator(directory);
        // The user may be freeing space or mending the folder: placements may work now.
        m_backOffs.Reset(folder);
        VEQLOG(Debug) << "File " << fileName << " went from " << directory << "; held a moment before it is mirrored";
        m_deletionFlow->Seen(folder, fileName, identity);
    });
}

PendingDeletions::Outcome DropwellImpl::SendDeletion(const HeldDeletion& held, const DeletedJob& found) {
    using Outcome = PendingDeletions::Outcome;
    const ServerConnectionPtr connection = FindConnection(found.serverName);
    if (!connection || connection->IsLost()) return Outcome::NoConnection;
    const std::string box(found.mailboxId.utf8_str()), pw(found.password.utf8_str());
    const int jobId = found.jobId;
    bool sent = false;
    const int rc = connection->Use([&](VelloraWrapper& w) {
        // Decided again with the connection in hand: the wait for it may
        // have seen the file come back.
        if (!m_decision->Confirm(held, found)) return 0;
        sent = true;
        return w.SCAN_deleteJobInMailbox(box, pw, jobId);
    });
    if (!sent) return Outcome::Kept;
    if (rc == 0 || rc == VELLORA_JOB_NOT_FOUND) {
        VEQLOG(Debug) << "Deleted job " << jobId << " of mailbox " << found.mailboxId << " on " << found.serverName
                      << (rc == 0 ? "" : ", which was gone already,") << " as its file was deleted from "
                      << held.folder;
        return Outcome::Sent;
    }
    VEQLOG(Error) << "Unable to delete job " << jobId << " of mailbox " << found.mailboxId << " on "
                  << found.serverName << ", Vellora error code - " << rc
                  << "; the deletion stays pending and is tried again later";
    // The connection is released on return, outside every core lock.
    return Outcome::Failed;
}

bool DropwellImpl::ListMailboxesAgain(const std::function<bool(const wxString& nameIP, const wxString& folder)>& which) {
    bool any = false;
    std::lock_guard<std::recursive_mutex> servers(m_serversLock);
    for (auto& server : m_servers) {
        for (auto& [id, mapping] : server.MappedFolders) {
            if (mapping.Status != DROPWELL::kMappingReconciled ||
                !which(server.NameIP, JobPaths::WithoutTrailingSeparator(mapping.Folder))) {
                continue;
            }
            mapping.Status = DROPWELL::kMappingToReconcile;
            any = true;
        }
    }
    return any;
}
