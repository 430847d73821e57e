/*
 * Applies the disk and record guards before a vanished file's job may be deleted. PlacedJobGone
 * checks the folder's identity, that nothing is at the path again, and the placement record.
 * Decide adds the caller's job lookup on top. Confirm repeats the disk guards and compares the
 * recorded scan with the job Decide gave.
 */
#include "DeletionDecision.h"

#include "Logger.h"

#include <sys/stat.h>

std::optional<PlacedJob> DeletionDecision::PlacedJobGone(const HeldDeletion& held) const {
    const wxString path = held.folder + "/" + held.fileName;
    struct stat st;
    // The folder identity is checked first, so a replaced or vanished folder is logged as such
    // rather than as a later guard's failure.
    if (!DeletionHold::SameFolder(held.folder, held.identity)) {
        VEQLOG(Debug) << "Kept the job of " << path << " as folder " << held.folder << " vanished or was replaced";
        return std::nullopt;
    }
    // lstat rather than stat, so a link left at the path counts as something there even when it
    // points nowhere.
    if (::lstat(path.fn_str(), &st) == 0) {
        VEQLOG(Debug) << "Kept the job of " << path << " as a file of that name is there again";
        return std::nullopt;
    }
    const std::optional<PlacedJob> placedFor = m_placed.JobOf(path);
    if (!placedFor) {
        VEQLOG(Debug) << "Deleted file " << path << " was not placed by the service for a job";
        return std::nullopt;
    }
    return placedFor;
}

std::optional<DeletedJob> DeletionDecision::Decide(const HeldDeletion& held) const {
    const std::optional<PlacedJob> placedFor = PlacedJobGone(held);
    if (!placedFor) return std::nullopt;
    std::optional<DeletedJob> job = m_lookup(*placedFor, held.folder, held.fileName);
    if (!job) {
        VEQLOG(Debug) << "Kept the job of " << held.folder << "/" << held.fileName
                      << " as the scan it was placed for is no longer that job's";
    }
    return job;
}

bool DeletionDecision::Confirm(const HeldDeletion& held, const DeletedJob& job) const {
    const std::optional<PlacedJob> placedFor = PlacedJobGone(held);
    // The lookup is not run again; the placed record must still name the same scan as the job
    // Decide returned.
    return placedFor && placedFor->SameScan(PlacedJob::Of(job.serverName, job.mailboxId, job.jobId, job.details));
}
