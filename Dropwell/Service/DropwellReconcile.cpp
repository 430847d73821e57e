// Reconciliation of a listed mailbox with its mapped folder: what counts as a
// job's file is only what the service placed there and nobody changed since.
#include "DropwellImpl.h"

#include "DeletionMatch.h"

#include "DropwellFileNames.h"
#include "FolderWatcher.h"
#include "JobPaths.h"
#include "Logger.h"
#include "VEQHelper.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>

using JobPaths::FolderNames;

void DropwellImpl::ReconcileMailbox(const wxString& nameIP, const wxString& mailboxId,
                                    DROPWELL::stFolderMapDetails& mapping, const DROPWELL::JobMap& fetched,
                                    const ListingMarks& marks) {
    const wxString folder = JobPaths::WithoutTrailingSeparator(mapping.Folder);
    RemoveLeftoverPartFiles(folder, folder, fetched);
    // A placed file the user changed or replaced since is the user's now.
    m_placed->ForgetStaleIn(folder);
    std::lock_guard<std::recursive_mutex> servers(m_serversLock);
    std::lock_guard<std::recursive_mutex> jobs(m_jobsLock);
    // The files of jobs gone from the mailbox go, whether this run knew the
    // job or an earlier run placed it (the job may have gone while the
    // service was stopped, or before it listed the mailbox).
    std::set<int> listed;
    for (const auto& [jobId, job] : fetched) listed.insert(jobId);
    for (const PlacedFiles::GoneJobEntry& gone :
         m_placed->EntriesOfJobsGone(folder, nameIP, mailboxId, listed, marks.placements)) {
        RemoveFilesOfJobGone(gone);
    }
    // A job placed since the listing began is not judged by it: it stays
    // known, so that the report of its deletion finds it.
    DROPWELL::JobMap& known = m_jobsDB[nameIP][mailboxId];
    DROPWELL::JobMap still = fetched;
    std::set<int> judged = listed;
    for (const auto& [jobId, job] : known) {
        judged.insert(jobId);
        if (!listed.count(jobId) &&
            m_placed->PlacedSince(PlacedJob::Of(nameIP, mailboxId, jobId, job), marks.placements)) {
            still.emplace(jobId, job);
        }
    }
    known = std::move(still);
    // A report of a deletion handled while the listing was under way may
    // have found the job unknown, or the listing may predate the deletion.
    if (m_reportedDeletions.AnySince(nameIP, marks.reports, judged)) {
        VEQLOG(Debug) << "A job of mailbox " << mailboxId << " of " << nameIP
                      << " was reported deleted while it was listed; it is listed again";
        DownloadFailed(nameIP, mailboxId, BackOff::Clock::now());
    }
    for (auto& [jobId, job] : known) {
        // A job placed under its collision name (or a further one) earlier is
        // found there again (also when the user has just deleted it there).
        const PlacedJob owner = PlacedJob::Of(nameIP, mailboxId, jobId, job);
        const std::vector<wxString> stems = JobPaths::CandidateStems(job.fileName, jobId);
        for (auto stem = std::next(stems.begin()); stem != stems.end(); ++stem) {
            DROPWELL::stJobDetails collided = job;
            collided.fileName = *stem;
            const std::optional<PlacedJob> placedFor = m_placed->JobOf(JobPaths::JobPath(folder, collided));
            if (placedFor && placedFor->SameScan(owner)) {
                job = collided;
                break;
            }
        }
    }
    for (const auto& [jobId, job] : known) {
        const PlacedJob owner = PlacedJob::Of(nameIP, mailboxId, jobId, job);
        const wxString jobPath = JobPaths::JobPath(folder, job);
        // The job's own page folder, whole or not, loses what a page's
        // interrupted copy left.
        if (JobPaths::IsPaged(job) && m_placed->IsPlacedFor(jobPath, owner)) {
            RemoveLeftoverPartFiles(folder, jobPath, fetched);
        }
        if (m_placed->DeletionPending(jobPath)) {
            // The user deleted its file: the job is not fetched again before
            // that deletion is decided and sent, however long its controller
            // takes; a later round looks again (one that is not sent lists
            // the mailbox again itself).
            if (!m_placed->DeletionQueuedFor(jobPath)) {
                DownloadFailed(nameIP, mailboxId, BackOff::Clock::now() + DeletionRule::kWaitForHeldDeletions);
            }
        } else if (!IsPlaced(folder, owner, job)) {
            // Only a file placed for this very scan of the job is its file: the
            // job is fetched, and takes its collision name when its name is
            // held by anything else (or, with the very same bytes, a file that
            // is no other job's is taken as the job's).
            AddMailBoxJob(jobId, nameIP, false);
        } else if (JobPaths::IsPaged(job)) {
            FolderWatcher::GetInstance()->AddSubFolderEntry(jobPath);
        }
    }
    mapping.Status = DROPWELL::kMappingReconciled;
    VEQHelper::ChangeFolderIcon(mapping.Folder, false);
    VEQLOG(Debug) << "Mailbox " << mailboxId << " of " << nameIP << " reconciled with folder " << folder;
}

bool DropwellImpl::IsPlaced(const wxString& folder, const PlacedJob& owner, const DROPWELL::stJobDetails& job) const {
    const wxString path = JobPaths::JobPath(folder, job);
    if (!m_placed->IsPlacedFor(path, owner)) return false;
    if (!JobPaths::IsPaged(job)) return true;
    for (int page = 1; page <= job.pages; ++page) {
        if (!m_placed->IsPlacedFor(path + "/" + JobPaths::PageFileName(job, page), owner)) return false;
    }
    return true;
}

void DropwellImpl::RemoveLeftoverPartFiles(const wxString& folder, const wxString& directory,
                                           const DROPWELL::JobMap& jobs) {
    // Only ".<file name of one of the jobs>.veqpart", under one of the names
    // the job may take: what a copy of the service's own can have left.
    const auto isPartOfAJob = [&](const wxString& name) {
        if (!DropwellFileNames::IsPartFileName(name)) return false;
        const wxString fileName = DropwellFileNames::NameOfPart(name);
        for (const auto& [jobId, job] : jobs) {
            for (const wxString& stem : JobPaths::CandidateStems(job.fileName, jobId)) {
                DROPWELL::stJobDetails named = job;
                named.fileName = stem;
                // A paged job's entry in the mapped folder is its page folder, which has no part file.
                if (JobPaths::IsPaged(named) && directory == folder) continue;
                if (IsJobEntry(named, folder, directory, fileName)) return true;
            }
        }
        return false;
    };
    // A paged job's page folder built aside under its part name, left by an
    // interrupted build; not the one being built now.
    const auto buildOfAJob = [&](const wxString& name) -> const DROPWELL::stJobDetails* {
        if (directory != folder || !DropwellFileNames::IsPartFileName(name)) return nullptr;
        for (const auto& [jobId, job] : jobs) {
            if (!JobPaths::IsPaged(job)) continue;
            for (const wxString& stem : JobPaths::CandidateStems(job.fileName, jobId)) {
                if (name == DropwellFileNames::PartFileName(stem)) return &job;
            }
        }
        return nullptr;
    };
    for (const wxString& name : FolderNames(directory)) {
        const wxString path = directory + "/" + name;
        const DROPWELL::stJobDetails* job = buildOfAJob(name);
        if (job && JobPaths::IsRealDirectory(path)) {
            std::lock_guard<std::mutex> lock(m_placingLock);
            const wxString stem = DropwellFileNames::NameOfPart(name);
            if (path != m_buildingPageFolder) RemoveBuildFolder(path, *job, stem);
            continue;
        }
        if (!isPartOfAJob(name)) continue;
        struct stat st;
        std::lock_guard<std::mutex> lock(m_placingLock);
        if (path == m_placingPart || ::lstat(path.fn_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        ::unlink(path.fn_str());
    }
}
