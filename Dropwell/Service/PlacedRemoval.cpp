#include "PlacedRemoval.h"

#include "JobPaths.h"
#include "Logger.h"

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

std::vector<wxString> PlacedRemoval::PagePaths(const wxString& pageFolder, const DROPWELL::stJobDetails& details) {
    std::vector<wxString> pages;
    for (int page = 1; page <= details.pages; ++page) {
        pages.push_back(pageFolder + "/" + JobPaths::PageFileName(details, page));
    }
    return pages;
}

void PlacedRemoval::RemoveJobGone(const PlacedFiles::GoneJobEntry& gone) {
    VEQLOG(Debug) << "Job " << gone.job.jobId << " of mailbox " << gone.job.mailbox << " on " << gone.job.server
                  << " is gone from its mailbox; its file " << gone.path << " is removed while it is as placed";
    if (gone.pageFolder) {
        RemovePageFolder(gone.path, gone.job, m_placed.PagesOf(gone.path, gone.job));
    } else {
        RemoveFile(gone.path, gone.job);
    }
}

bool PlacedRemoval::RemoveFile(const wxString& path, const PlacedJob& job) {
    const std::optional<PlacedJob> placedFor = m_placed.JobOf(path);
    if (!placedFor || !placedFor->SameScan(job)) {
        struct stat st;
        if (::lstat(path.fn_str(), &st) != 0) return FileAlreadyGone(path);
        VEQLOG(Debug) << "Kept file " << path << " as the service did not place it for job " << job.jobId;
        return true;
    }
    switch (m_placed.Check(path)) {
        case PlacedFiles::Owner::Placed:
            if (::unlink(path.fn_str()) == 0) {
                m_placed.Forget(path);
                return true;
            }
            VEQLOG(Error) << "Unable to delete the job from folder as file " << path
                          << " could not be removed: " << std::strerror(errno);
            return false;
        case PlacedFiles::Owner::Changed:
            m_placed.Forget(path);
            VEQLOG(Debug) << "Kept file " << path << " as it was changed since it was placed";
            return true;
        case PlacedFiles::Owner::Gone:
        case PlacedFiles::Owner::Unknown:
            break;
    }
    // Missing with its folder (moved away, unmounted), the file may come back
    // with it: its record stays for the comparison that finds it there again.
    if (!FileAlreadyGone(path)) return false;
    m_placed.Forget(path);
    return true;
}

bool PlacedRemoval::FileAlreadyGone(const wxString& path) {
    if (GoneFromAFolderStillThere(path)) {
        VEQLOG(Debug) << "File " << path << " is gone already";
        return true;
    }
    VEQLOG(Error) << "Unable to delete the job from folder as file " << path << " does not exist";
    return false;
}

bool PlacedRemoval::RemovePageFolder(const wxString& pageFolder, const PlacedJob& job,
                                     const std::vector<wxString>& pages) {
    if (!JobPaths::IsRealDirectory(pageFolder)) {
        // Missing with the mapped folder, it may come back with it.
        if (!JobPaths::IsRealDirectory(pageFolder.BeforeLast('/'))) {
            VEQLOG(Error) << "Unable to delete the job from folder as folder " << pageFolder.BeforeLast('/')
                          << " is not there";
            return false;
        }
        m_placed.Forget(pageFolder);
        return true;
    }
    if (!m_placed.IsPlacedFor(pageFolder, job)) {
        VEQLOG(Debug) << "Kept folder " << pageFolder << " as the service did not place it for job " << job.jobId;
        return true;
    }
    // The pages go together, and only when every one is as placed: pages the
    // user changed, or some of them deleted, make the folder the user's.
    if (pages.size() != static_cast<size_t>(job.pages)) {
        VEQLOG(Debug) << "Kept folder " << pageFolder << " as not every page of job " << job.jobId << " is recorded";
        m_placed.ForgetJob(job);
        return true;
    }
    for (const wxString& file : pages) {
        if (!m_placed.IsPlacedFor(file, job)) {
            VEQLOG(Debug) << "Kept folder " << pageFolder << " as its page " << file << " is not as placed";
            m_placed.ForgetJob(job);
            return true;
        }
    }
    m_unwatchPageFolder(pageFolder);
    bool removed = true;
    for (const wxString& file : pages) {
        if (::unlink(file.fn_str()) == 0) {
            m_placed.Forget(file);
        } else {
            removed = false;
        }
    }
    if (::rmdir(pageFolder.fn_str()) == 0) m_placed.Forget(pageFolder);
    return removed;
}
