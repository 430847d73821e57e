// Whether a file that vanished from a mapped folder was the user deleting a
// job's file, so that the job is deleted on its controller. A deletion is the
// most dangerous thing the service does; each guard below can only keep a job:
//  - the folder is still the very folder it was when its watch began (a folder
//    deleted, moved, replaced or unmounted as a whole deletes no job);
//  - nothing is back at the path (an undo, a file moved back, a link left);
//  - the record says the file was placed for a job, and that very scan is
//    still the job its mapping knows, with the file as its own entry.
// The guards that look at the disk are asked again once the connection to the
// controller is in hand (Confirm), right before the deletion is sent: the
// wait for the connection can be long enough for the user to undo.
#pragma once

#include <functional>
#include <optional>

#include "DeletionHold.h"
#include "DeletionMatch.h"
#include "PlacedFiles.h"

class DeletionDecision {
public:
    // The job the record names, looked up in the service's mappings and jobs.
    using JobLookup = std::function<std::optional<DeletedJob>(const PlacedJob& placedFor, const wxString& directory,
                                                              const wxString& fileName)>;

    DeletionDecision(const PlacedFiles& placed, JobLookup lookup) : m_placed(placed), m_lookup(std::move(lookup)) {}

    // The job to delete, or none (the reason is logged).
    std::optional<DeletedJob> Decide(const HeldDeletion& held) const;
    // Whether the guards on disk still hold for the job Decide gave.
    bool Confirm(const HeldDeletion& held, const DeletedJob& job) const;

private:
    // The job the file was placed for, when every guard on disk holds.
    std::optional<PlacedJob> PlacedJobGone(const HeldDeletion& held) const;

    const PlacedFiles& m_placed;
    JobLookup m_lookup;
};
