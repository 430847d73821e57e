/*
 * Finds the job a vanished file belonged to. FindDeletedJob follows the placement record through
 * the jobs database by server, mailbox and job id, rejects a job rescanned since placing, then
 * tries each mapping of that server and mailbox with IsJobEntry. IsJobEntry accepts either the
 * job's whole file in the mapped folder or a page file, checked by IsPageFileName, in the job's
 * page folder directly below it.
 */
#include "DeletionMatch.h"

#include "DropwellFileNames.h"
#include "JobPaths.h"

bool IsPageFileName(const DROPWELL::stJobDetails& job, const wxString& fileName) {
    // stem + "_" + page + "." + extension, the page without leading zeros.
    const wxString prefix = job.fileName + "_";
    // The page-1 name is prefix, then "1", then the suffix; skipping prefix plus that one digit
    // leaves the suffix, e.g. scan_1.png gives .png.
    const wxString suffix = JobPaths::PageFileName(job, 1).Mid(prefix.length() + 1);
    // The length test leaves at least one character for the number, so number[0] below is always
    // valid.
    if (!fileName.StartsWith(prefix) || !fileName.EndsWith(suffix) ||
        fileName.length() <= prefix.length() + suffix.length()) {
        return false;
    }
    const wxString number = fileName.Mid(prefix.length(), fileName.length() - prefix.length() - suffix.length());
    // At most ten digits keeps page below 10^10, so the long long cannot overflow; a leading zero
    // is refused, so "07" never matches page 7.
    if (number.length() > 10 || number[0] == '0') return false;
    long long page = 0;
    for (const wxUniChar c : number) {
        if (c < '0' || c > '9') return false;
        page = page * 10 + (c - '0');
    }
    return page >= 1 && page <= job.pages;
}

bool IsJobEntry(const DROPWELL::stJobDetails& job, const wxString& folder, const wxString& directory,
                const wxString& fileName) {
    if (fileName.empty() || fileName.StartsWith(".")) return false;
    const wxString dir = JobPaths::WithoutTrailingSeparator(directory);
    const wxString mapped = JobPaths::WithoutTrailingSeparator(folder);
    if (dir == mapped) {
        return JobPaths::IsPaged(job) ? fileName == job.fileName
                                      : fileName == DropwellFileNames::FileName(job.fileName, job.format);
    }
    // Below the mapped folder, only a page file directly in the job's page folder counts.
    return JobPaths::IsPaged(job) && dir == mapped + "/" + job.fileName && IsPageFileName(job, fileName);
}

std::optional<DeletedJob> FindDeletedJob(const std::vector<DROPWELL::stServerFolderMapDetails>& servers,
                                         const DROPWELL::JobsDatabase& jobs, const wxString& directory,
                                         const wxString& fileName, const PlacedJob& placedFor) {
    if (!placedFor.Known()) return std::nullopt;
    const auto serverJobs = jobs.find(placedFor.server);
    if (serverJobs == jobs.end()) return std::nullopt;
    const auto mailboxJobs = serverJobs->second.find(placedFor.mailbox);
    if (mailboxJobs == serverJobs->second.end()) return std::nullopt;
    const auto job = mailboxJobs->second.find(placedFor.jobId);
    if (job == mailboxJobs->second.end()) return std::nullopt;
    const DROPWELL::stJobDetails& details = job->second;
    // A record from an older scan of this job id no longer matches the current details, so the new
    // scan is not deleted.
    if (!PlacedJob::Of(placedFor.server, placedFor.mailbox, placedFor.jobId, details).SameScan(placedFor)) {
        return std::nullopt;
    }
    for (const auto& server : servers) {
        if (server.NameIP != placedFor.server) continue;
        const auto mapping = server.MappedFolders.find(placedFor.mailbox);
        if (mapping == server.MappedFolders.end()) continue;
        const wxString folder = JobPaths::WithoutTrailingSeparator(mapping->second.Folder);
        // The first mapping of this mailbox whose folder holds the entry is returned.
        if (IsJobEntry(details, folder, directory, fileName)) {
            return DeletedJob{server.NameIP, placedFor.mailbox, mapping->second.Password, folder, placedFor.jobId,
                              details};
        }
    }
    return std::nullopt;
}
