// Which job a file deleted from a mapped folder belonged to: the job the record
// says it was placed for, and only while that very scan is still the job the
// mapping knows and the file is that job's own entry: the job's whole file name
// (name and its format's extension) in the mapped folder itself, a page file of
// the job's own page folder, or that page folder as a whole. A deletion in one
// mapped folder never reaches a job of another mapping (nested folders
// included), nor another job of the same name.
#pragma once

#include <optional>
#include <vector>

#include "DropwellTypes.h"
#include "PlacedJob.h"
#include "ServiceRecords.h"

struct DeletedJob {
    wxString serverName;   // NameIP
    wxString mailboxId;
    wxString password;
    wxString folder;       // the mapped folder
    int jobId = 0;
    DROPWELL::stJobDetails details;
};

// Whether fileName is the file of one of the job's pages (the page number is
// read from the name, and is at most the job's page count).
bool IsPageFileName(const DROPWELL::stJobDetails& job, const wxString& fileName);

// Whether fileName in directory is job's own entry when the job's mapping is
// folder. Hidden names (the service's own part files among them) and empty
// names never are; a page number is read from the name, never counted up to
// the job's page count.
bool IsJobEntry(const DROPWELL::stJobDetails& job, const wxString& folder, const wxString& directory,
                const wxString& fileName);

// The job placedFor whose file fileName vanished from directory, or none.
std::optional<DeletedJob> FindDeletedJob(const std::vector<DROPWELL::stServerFolderMapDetails>& servers,
                                         const DROPWELL::JobsDatabase& jobs, const wxString& directory,
                                         const wxString& fileName, const PlacedJob& placedFor);
