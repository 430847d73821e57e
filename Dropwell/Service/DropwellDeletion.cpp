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
