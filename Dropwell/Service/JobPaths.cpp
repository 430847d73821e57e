/*
 * Derives where a job's files lie in its mapped folder and which names the job may take, and reads
 * a folder's entries with POSIX calls.
 */
#include "JobPaths.h"

#include "DropwellFileNames.h"

#include <dirent.h>
#include <sys/stat.h>

namespace JobPaths {

bool IsPaged(const DROPWELL::stJobDetails& job) {
    // A one-page JPEG job, or a job in any other format, is a single file.
    return DropwellFileNames::IsJpegFormat(job.format) && job.pages >= 2;
}

wxString JobPath(const wxString& folder, const DROPWELL::stJobDetails& job) {
    const wxString base = WithoutTrailingSeparator(folder) + "/";
    // A paged job's path is its bare name with no extension, since it names the page folder.
    return IsPaged(job) ? base + job.fileName : base + DropwellFileNames::FileName(job.fileName, job.format);
}

wxString PageFileName(const DROPWELL::stJobDetails& job, int page) {
    return DropwellFileNames::PageFileName(job.fileName, page, job.format);
}

wxString CollisionStem(const wxString& stem, int jobId) {
    return stem + wxString::Format(" (%d)", jobId);
}

std::vector<wxString> CandidateStems(const wxString& stem, int jobId) {
    const wxString collision = CollisionStem(stem, jobId);
    std::vector<wxString> stems{stem, collision};
    // For stem "scan" and job 12, this gives "scan", "scan (12)", then "scan (12) (2)" through
    // "scan (12) (9)", ten stems in all.
    for (int n = 2; n <= kLastFallback; ++n) stems.push_back(collision + wxString::Format(" (%d)", n));
    return stems;
}

bool IsRealDirectory(const wxString& path) {
    struct stat st;
    return ::lstat(path.fn_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<wxString> FolderNames(const wxString& folder) {
    std::vector<wxString> names;
    DIR* dir = ::opendir(folder.fn_str());
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir)) {
        const wxString name(entry->d_name, *wxConvFileName);
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

wxString WithoutTrailingSeparator(const wxString& folder) {
    wxString result = folder;
    while (result.length() > 1 && result.Last() == '/') result.RemoveLast();
    return result;
}

}  // namespace JobPaths
