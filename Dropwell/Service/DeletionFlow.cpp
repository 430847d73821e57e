/*
 * Carries a file deletion from when it is seen, through decision and queueing, to sending and its
 * end, keeping the placement record's deletion state in step. Seen records and holds it. Decide
 * asks the decision callback and either settles it or queues a PendingDeletion. Send decides again
 * just before sending, and Ended settles it. Whenever a job is kept, Kept settles the record and
 * has the folder's mailboxes listed again. PlacementWaits and JobWaits hold back new placements in
 * folders where deletions are pending.
 */
#include "DeletionFlow.h"

#include "DeletionRule.h"
#include "JobPaths.h"
#include "Logger.h"

namespace {

wxString PathOf(const HeldDeletion& held) {
    return held.folder + "/" + held.fileName;
}

}  // namespace

void DeletionFlow::Seen(const wxString& folder, const wxString& fileName, const FileIdentity& identity) {
    const wxString path = folder + "/" + fileName;
    m_placed.DeletionSeen(path, identity);
    // When the hold does not take the file, the deletion is settled at once, so the record does
    // not keep it pending.
    if (!m_hold.Hold(folder, fileName, identity)) m_placed.DeletionDecided(path);
}

void DeletionFlow::FolderGone(const wxString& folder) {
    // The dropped deletions only keep their jobs; unlike ChangesLost, no listing again is
    // requested.
    const std::vector<HeldDeletion> dropped = m_hold.DropIn(folder);
    for (const HeldDeletion& deletion : dropped) m_placed.DeletionDecided(PathOf(deletion));
    if (!dropped.empty()) {
        VEQLOG(Debug) << "Kept the jobs of " << dropped.size() << " files as folder " << folder << " itself went";
    }
}

void DeletionFlow::ChangesLost(const wxString& folder) {
    // The deletions held there may have been a removal whose end went unseen.
    VEQLOG(Debug) << "Changes in folder " << folder << " went unseen; its jobs are kept and its mailboxes listed again";
    Kept(folder, m_hold.DropIn(folder));
}

void DeletionFlow::Kept(const wxString& folder, const std::vector<HeldDeletion>& kept) {
    for (const HeldDeletion& deletion : kept) m_placed.DeletionDecided(PathOf(deletion));
    m_calls.listAgain(folder);
}

void DeletionFlow::Decide(const HeldDeletion& held) {
    const std::optional<DeletedJob> found = m_calls.decide(held);
    if (!found) {
        // No job to delete: the record's pending state is cleared and the flow ends here.
        m_placed.DeletionDecided(PathOf(held));
        return;
    }
    VEQLOG(Debug) << "Job " << found->jobId << " of mailbox " << found->mailboxId << " is to be deleted as its file "
                  << held.fileName << " was deleted from " << held.folder;
    // Pending until it ends: the job is not fetched again meanwhile.
    m_placed.DeletionQueued(PathOf(held));
    // When the queue refuses the deletion, Kept settles it and lists the folder again, which
    // brings the file back.
    if (!m_calls.queue(PendingDeletion{held, *found})) {
        VEQLOG(Error) << "Kept job " << found->jobId << " of mailbox " << found->mailboxId
                      << " as too many deletions wait for their controllers; its file comes back";
        Kept(held.folder, {held});
    }
}

DeletionFlow::Outcome DeletionFlow::Send(const PendingDeletion& pending) {
    // The decision is taken afresh, as the disk and the mappings may have changed while the
    // deletion waited in the queue.
    const std::optional<DeletedJob> found = m_calls.decide(pending.held);
    if (!found) return Outcome::Kept;
    const DeletedJob& queued = pending.job;
    const PlacedJob job = PlacedJob::Of(found->serverName, found->mailboxId, found->jobId, found->details);
    // Kept when the job found now is no longer the same scan as the one that was queued.
    if (!job.SameScan(PlacedJob::Of(queued.serverName, queued.mailboxId, queued.jobId, queued.details))) {
        return Outcome::Kept;
    }
    if (!m_calls.connected(found->serverName)) {
        VEQLOG(Debug) << "The deletion of job " << found->jobId << " of mailbox " << found->mailboxId << " on "
                      << found->serverName << " waits for a connection to its controller";
        // Nothing is settled here, so the pending deletion stays as it is for a later Send.
        return Outcome::NoConnection;
    }
    const Outcome outcome = m_calls.send(pending.held, *found);
    if (outcome == Outcome::Sent) {
        // What is left of the job (the other pages the user kept, their
        // folder) is the user's now: the deletion on the controller does not take it.
        if (JobPaths::IsPaged(found->details) &&
            JobPaths::IsRealDirectory(JobPaths::JobPath(found->folder, found->details))) {
            VEQLOG(Debug) << "Kept the other pages of job " << found->jobId << " in "
                          << JobPaths::JobPath(found->folder, found->details);
        }
        // The job is forgotten only after a confirmed send; every other outcome leaves the record
        // of it.
        m_placed.ForgetJob(job);
    }
    return outcome;
}

void DeletionFlow::Ended(const PendingDeletion& pending, bool sent) {
    if (sent) {
        m_placed.DeletionDecided(PathOf(pending.held));
    } else {
        // The job stays: its mailbox is listed again, which brings the file back where it is missing.
        Kept(pending.held.folder, {pending.held});
    }
}

bool DeletionFlow::PlacementWaits(const wxString& folder, int jobId, std::uint64_t mark) {
    const wxString plain = JobPaths::WithoutTrailingSeparator(folder);
    // The folder is first stripped of a trailing separator so that it matches the hold's form; a
    // placement waits while a deletion is held there or one was seen after mark.
    if (!m_hold.Holding(plain) && !m_hold.DeletedSince(plain, mark)) return false;
    VEQLOG(Debug) << "Job " << jobId << " waits: files were deleted in folder " << folder << " during its download";
    return true;
}

bool DeletionFlow::JobWaits(const wxString& server, const wxString& mailbox, int jobId) {
    const std::optional<wxString> folder = m_calls.mappedFolder(server, mailbox);
    // No mapped folder means no wait; otherwise the mark is taken now, not at a download's start.
    if (!folder || !PlacementWaits(*folder, jobId, m_hold.Mark())) return false;
    // The mailbox is listed again once the wait for held deletions has passed, so the job is tried
    // at that point.
    m_calls.listAt(server, mailbox, BackOff::Clock::now() + DeletionRule::kWaitForHeldDeletions);
    return true;
}
