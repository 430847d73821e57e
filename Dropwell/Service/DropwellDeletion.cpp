// Deletion mirroring: a job deleted on the server loses its file in the mapped
// folder, and a downloaded file the user deletes deletes its job on the server.
// Either way only what the service itself placed for that very job is touched.
#include "DropwellImpl.h"

#include "DeletionDecision.h"
#include "DeletionMatch.h"
#include "DropwellFileNames.h"
#include "FolderWatcher.h"
#include "JobPaths.h"
#include "Logger.h"
#include "VEQHelper.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// A job's file already gone from a folder that is still there (the user's
// deletion, mirrored to the controller, which now reports the job deleted):
// nothing is left to remove, and the folder needs no check.
bool GoneFromAFolderStillThere(const wxString& path) {
    struct stat st;
    if (::lstat(path.fn_str(), &st) == 0 || errno != ENOENT) return false;
    const wxString folder = path.BeforeLast('/');
    return !folder.empty() && JobPaths::IsRealDirectory(folder);
}

}  // namespace

bool DropwellImpl::DeleteJobFromFolder(const DROPWELL::stJobDetails& details, const wxString& mailboxId,
                                       const wxString& nameIP, int jobId) {
    wxString password, folder;
    if (!GetFolderMapDetails(nameIP, mailboxId, password, folder)) return false;
    return RemoveJobFiles(folder, PlacedJob::Of(nameIP, mailboxId, jobId, details), details);
}

bool DropwellImpl::RemoveJobFiles(const wxString& folder, const PlacedJob& job, const DROPWELL::stJobDetails& details) {
    const wxString path = JobPaths::JobPath(folder, details);
    if (!JobPaths::IsPaged(details)) return RemovePlacedFile(path, job);
    std::vector<wxString> pages;
    for (int page = 1; page <= details.pages; ++page) {
        pages.push_back(path + "/" + JobPaths::PageFileName(details, page));
    }
    return DeleteMultiPageJPEGFile(path, job, pages);
}

void DropwellImpl::RemoveFilesOfJobGone(const PlacedFiles::GoneJobEntry& gone) {
    VEQLOG(Debug) << "Job " << gone.job.jobId << " of mailbox " << gone.job.mailbox << " on " << gone.job.server
                  << " is gone from its mailbox; its file " << gone.path << " is removed while it is as placed";
    if (gone.pageFolder) {
        DeleteMultiPageJPEGFile(gone.path, gone.job, m_placed->PagesOf(gone.path, gone.job));
    } else {
        RemovePlacedFile(gone.path, gone.job);
    }
}

bool DropwellImpl::RemovePlacedFile(const wxString& path, const PlacedJob& job) {
    const std::optional<PlacedJob> placedFor = m_placed->JobOf(path);
    if (!placedFor || !placedFor->SameScan(job)) {
        struct stat st;
        if (::lstat(path.fn_str(), &st) != 0) return FileAlreadyGone(path);
        VEQLOG(Debug) << "Kept file " << path << " as the service did not place it for job " << job.jobId;
        return true;
    }
    switch (m_placed->Check(path)) {
        case PlacedFiles::Owner::Placed:
            if (::unlink(path.fn_str()) == 0) {
                m_placed->Forget(path);
                return true;
            }
            VEQLOG(Error) << "Unable to delete the job from folder as file " << path
                          << " could not be removed: " << std::strerror(errno);
            return false;
        case PlacedFiles::Owner::Changed:
            m_placed->Forget(path);
            VEQLOG(Debug) << "Kept file " << path << " as it was changed since it was placed";
            return true;
        case PlacedFiles::Owner::Gone:
        case PlacedFiles::Owner::Unknown:
            break;
    }
    // Missing with its folder (moved away, unmounted), the file may come back
    // with it: its record stays for the comparison that finds it there again.
    if (!FileAlreadyGone(path)) return false;
    m_placed->Forget(path);
    return true;
}

bool DropwellImpl::FileAlreadyGone(const wxString& path) {
    if (GoneFromAFolderStillThere(path)) {
        VEQLOG(Debug) << "File " << path << " is gone already";
        return true;
    }
    VEQLOG(Error) << "Unable to delete the job from folder as file " << path << " does not exist";
    return false;
}

void DropwellImpl::ReconcileServerAgain(const wxString& nameIP) {
    // "Every job deleted" is checked against the controller's own lists: the
    // reconciliation removes the files of the jobs really gone, and only those.
    VEQLOG(Debug) << "Server " << nameIP << " reported every job deleted; its mailboxes are listed again";
    {
        std::lock_guard<std::recursive_mutex> servers(m_serversLock);
        for (auto& server : m_servers) {
            if (server.NameIP != nameIP) continue;
            for (auto& [id, mapping] : server.MappedFolders) {
                if (mapping.Status == DROPWELL::kMappingReconciled) mapping.Status = DROPWELL::kMappingToReconcile;
            }
        }
    }
    WakeConnectionThread();
}

bool DropwellImpl::DeleteMultiPageJPEGFile(const wxString& pageFolder, const PlacedJob& job,
                                           const std::vector<wxString>& pages) {
    if (!JobPaths::IsRealDirectory(pageFolder)) {
        // Missing with the mapped folder, it may come back with it.
        if (!JobPaths::IsRealDirectory(pageFolder.BeforeLast('/'))) {
            VEQLOG(Error) << "Unable to delete the job from folder as folder " << pageFolder.BeforeLast('/')
                          << " is not there";
            return false;
        }
        m_placed->Forget(pageFolder);
        return true;
    }
    if (!m_placed->IsPlacedFor(pageFolder, job)) {
        VEQLOG(Debug) << "Kept folder " << pageFolder << " as the service did not place it for job " << job.jobId;
        return true;
    }
    // The pages go together, and only when every one is as placed: pages the
    // user changed, or some of them deleted, make the folder the user's.
    if (pages.size() != static_cast<size_t>(job.pages)) {
        VEQLOG(Debug) << "Kept folder " << pageFolder << " as not every page of job " << job.jobId << " is recorded";
        m_placed->ForgetJob(job);
        return true;
    }
    for (const wxString& file : pages) {
        if (!m_placed->IsPlacedFor(file, job)) {
            VEQLOG(Debug) << "Kept folder " << pageFolder << " as its page " << file << " is not as placed";
            m_placed->ForgetJob(job);
            return true;
        }
    }
    FolderWatcher::GetInstance()->RemoveSubFolderEntry(pageFolder);
    bool removed = true;
    for (const wxString& file : pages) {
        if (::unlink(file.fn_str()) == 0) {
            m_placed->Forget(file);
        } else {
            removed = false;
        }
    }
    if (::rmdir(pageFolder.fn_str()) == 0) m_placed->Forget(pageFolder);
    return removed;
}

void DropwellImpl::JobDeletedFromFolder(const wxString& directory, const wxString& fileName,
                                        const FileIdentity& identity) {
    // The service's own passing files (the write probe's, a copy's part file)
    // are neither a job's nor a change by the user.
    if (VEQHelper::IsProbeFileName(fileName) || DropwellFileNames::IsPartFileName(fileName)) return;
    if (!EnterWatcherCall()) return;
    // The user may be freeing space or mending the folder: placements may work now.
    ResetBackOff(JobPaths::WithoutTrailingSeparator(directory));
    VEQLOG(Debug) << "File " << fileName << " went from " << directory << "; held a moment before it is mirrored";
    const wxString path = JobPaths::WithoutTrailingSeparator(directory) + "/" + fileName;
    m_placed->DeletionSeen(path, identity);
    // One the hold does not keep is never decided: its job stays.
    if (!m_deletionHold.Hold(JobPaths::WithoutTrailingSeparator(directory), fileName, identity)) {
        m_placed->DeletionDecided(path);
    }
    LeaveWatcherCall();
}

DeletionDecision DropwellImpl::Decision() {
    return DeletionDecision(*m_placed, [this](const PlacedJob& placedFor, const wxString& directory,
                                              const wxString& fileName) {
        std::lock_guard<std::recursive_mutex> servers(m_serversLock);
        std::lock_guard<std::recursive_mutex> jobs(m_jobsLock);
        return FindDeletedJob(m_servers, m_jobsDB, directory, fileName, placedFor);
    });
}

void DropwellImpl::MirrorHeldDeletion(const HeldDeletion& held) {
    if (!EnterWatcherCall()) return;
    const wxString path = held.folder + "/" + held.fileName;
    const std::optional<DeletedJob> found = Decision().Decide(held);
    if (!found) {
        m_placed->DeletionDecided(path);
    } else {
        VEQLOG(Debug) << "Job " << found->jobId << " of mailbox " << found->mailboxId
                      << " is to be deleted as its file " << held.fileName << " was deleted from " << held.folder;
        // Pending until it ends: the job is not fetched again meanwhile.
        m_placed->DeletionQueued(path);
        if (!m_pendingDeletions.Add(PendingDeletion{held, *found})) {
            VEQLOG(Error) << "Kept job " << found->jobId << " of mailbox " << found->mailboxId
                          << " as too many deletions wait for their controllers; its file comes back";
            KeepDeletedFiles(held.folder, {held});
        }
    }
    LeaveWatcherCall();
}

PendingDeletions::Outcome DropwellImpl::SendDeletion(const PendingDeletion& pending) {
    using Outcome = PendingDeletions::Outcome;
    if (!EnterWatcherCall()) return Outcome::NoConnection;
    const HeldDeletion& held = pending.held;
    const DeletionDecision decision = Decision();
    // Decided again: while it waited, the file may have come back, the folder
    // or the mapping changed, or the job become another scan.
    const std::optional<DeletedJob> found = decision.Decide(held);
    const auto sameScan = [&] {
        const DeletedJob& queued = pending.job;
        return PlacedJob::Of(found->serverName, found->mailboxId, found->jobId, found->details)
            .SameScan(PlacedJob::Of(queued.serverName, queued.mailboxId, queued.jobId, queued.details));
    };
    Outcome outcome = Outcome::Kept;
    ServerConnectionPtr connection;
    if (found && sameScan()) {
        connection = FindConnection(found->serverName);
        outcome = connection && !connection->IsLost() ? Outcome::Sent : Outcome::NoConnection;
    }
    if (outcome == Outcome::NoConnection) {
        VEQLOG(Debug) << "The deletion of job " << found->jobId << " of mailbox " << found->mailboxId << " on "
                      << found->serverName << " waits for a connection to its controller";
    } else if (outcome == Outcome::Sent) {
        const std::string box(found->mailboxId.utf8_str()), pw(found->password.utf8_str());
        const int jobId = found->jobId;
        bool sent = false;
        const int rc = connection->Use([&](VelloraWrapper& w) {
            // Decided again with the connection in hand: the wait for it may
            // have seen the file come back.
            if (!decision.Confirm(held, *found)) return 0;
            sent = true;
            return w.SCAN_deleteJobInMailbox(box, pw, jobId);
        });
        if (!sent) {
            outcome = Outcome::Kept;
        } else if (rc == 0 || rc == VELLORA_JOB_NOT_FOUND) {
            VEQLOG(Debug) << "Deleted job " << jobId << " of mailbox " << found->mailboxId << " on "
                          << found->serverName << (rc == 0 ? "" : ", which was gone already,")
                          << " as its file was deleted from " << held.folder;
            KeepOtherFilesOfDeletedJob(*found);
        } else {
            VEQLOG(Error) << "Unable to delete job " << jobId << " of mailbox " << found->mailboxId << " on "
                          << found->serverName << ", Vellora error code - " << rc
                          << "; the deletion stays pending and is tried again later";
            outcome = Outcome::Failed;
        }
    }
    LeaveWatcherCall();
    // The connection is released on return, outside every core lock.
    return outcome;
}

void DropwellImpl::DeletionEnded(const PendingDeletion& pending, bool sent) {
    if (!EnterWatcherCall()) return;
    const HeldDeletion& held = pending.held;
    if (sent) {
        m_placed->DeletionDecided(held.folder + "/" + held.fileName);
    } else {
        // The job stays: its mailbox is listed again, which brings the file back where it is missing.
        KeepDeletedFiles(held.folder, {held});
    }
    LeaveWatcherCall();
}

void DropwellImpl::ConnectionMade(const wxString& nameIP) {
    m_pendingDeletions.ConnectionBack(nameIP);
}

void DropwellImpl::KeepOtherFilesOfDeletedJob(const DeletedJob& deleted) {
    // What is left of the job (the other pages the user kept, their folder) is
    // the user's now: the job's deletion on the controller does not take it.
    const PlacedJob job = PlacedJob::Of(deleted.serverName, deleted.mailboxId, deleted.jobId, deleted.details);
    if (JobPaths::IsPaged(deleted.details)) {
        const wxString pageFolder = JobPaths::JobPath(deleted.folder, deleted.details);
        if (JobPaths::IsRealDirectory(pageFolder)) {
            VEQLOG(Debug) << "Kept the other pages of job " << deleted.jobId << " in " << pageFolder;
        }
    }
    m_placed->ForgetJob(job);
}
