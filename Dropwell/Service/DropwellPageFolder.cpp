// Paged jobs (JPEG, one file per page) and their page folders: the name the
// folder takes (PageFolderName), its build aside under a hidden name, its
// move in whole, and the taking of a folder that holds this very scan placed
// before the record knew it.
#include "DropwellImpl.h"

#include "DeletionMatch.h"
#include "DropwellFileNames.h"
#include "FolderOwner.h"
#include "FolderWatcher.h"
#include "JobPaths.h"
#include "Logger.h"
#include "StagingFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace {

// Moves a folder to a path nothing holds yet (an empty folder there is not replaced).
bool MoveFolderWithoutReplacing(const wxString& from, const wxString& to) {
    if (::renameat2(AT_FDCWD, from.fn_str(), AT_FDCWD, to.fn_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
    struct stat st;
    if (::lstat(to.fn_str(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.fn_str(), to.fn_str()) == 0;
}

DROPWELL::stJobDetails Named(const DROPWELL::stJobDetails& job, const wxString& stem) {
    DROPWELL::stJobDetails named = job;
    named.fileName = stem;
    return named;
}

}  // namespace

bool DropwellImpl::DownloadJobToFolderJPEG(int jobId, const DROPWELL::stJobDetails& details,
                                           const wxString& mailboxId, const wxString& nameIP) {
    if (details.pages == 1) return SaveOneSingleJpegPageToDisk(jobId, details, mailboxId, nameIP, 1, wxString());
    if (details.pages < 1) return false;
    // The pages end at the first one that does not arrive: the job then counts
    // as failed and is fetched again after its back-off, so that neither a
    // count the controller cannot back nor one bad page holds up other jobs.
    wxString password, folder;
    if (!GetFolderMapDetails(nameIP, mailboxId, password, folder)) return false;
    folder = JobPaths::WithoutTrailingSeparator(folder);
    const PlacedJob owner = PlacedJob::Of(nameIP, mailboxId, jobId, details);
    std::vector<PageFolderName::Site> sites;
    for (const wxString& stem : JobPaths::CandidateStems(details.fileName, jobId)) {
        sites.push_back(PageFolderSite(folder, stem, owner, details, nameIP, mailboxId, jobId));
    }
    const PageFolderName::Choice choice = PageFolderName::Choose(sites);
    if (choice.stem.empty()) {
        VEQLOG(Error) << "Unable to place job " << jobId << " in folder " << folder
                      << " as every name it may take is taken";
        JobFailed(nameIP, mailboxId, jobId, JobFault::Placement);
        return false;
    }
    // The job's own page folder (of this very scan, pages missing) gets the
    // pages it lacks in place. Any other is built aside under a hidden name
    // and moved in whole, so that nobody sees (or deletes a page of) a job
    // not yet whole.
    if (choice.inPlace && choice.stem != details.fileName) RecordJobFileName(nameIP, mailboxId, jobId, choice.stem);
    const wxString building = choice.inPlace ? folder + "/" + choice.stem
                                             : folder + "/" + DropwellFileNames::PartFileName(choice.stem);
    if (!choice.inPlace && !MakeBuildFolder(building)) {
        VEQLOG(Error) << "Unable to build the page folder of job " << jobId << " in folder " << folder;
        JobFailed(nameIP, mailboxId, jobId, JobFault::Placement);
        return false;
    }
    // Deletions in the folder since the build began keep it out, as for a single file.
    const std::uint64_t deletionsBefore = m_deletionHold.Mark();
    bool whole = true;
    for (int page = 1; page <= details.pages && whole; ++page) {
        DROPWELL::stJobDetails pageDetails = details;
        pageDetails.fileName = choice.stem + wxString::Format("_%d", page);
        whole = !WorkerStopRequested() &&
                TransferToFolder(jobId, pageDetails, mailboxId, nameIP, page, choice.stem, building);
    }
    wxString stem = choice.stem;
    if (!choice.inPlace) {
        if (whole) {
            const wxString earlier = EarlierPageFolder(folder, choice.earlier, building, choice.stem, owner, details);
            if (!earlier.empty()) {
                stem = earlier;
                whole = TakeEarlierPageFolder(folder, stem, owner, details, nameIP, mailboxId, jobId, deletionsBefore);
            } else {
                whole = MovePageFolderIn(building, folder, stem, owner, details, nameIP, mailboxId, jobId,
                                         deletionsBefore);
            }
        }
        SetBuildingPageFolder(wxString());
        RemoveBuildFolder(building, details, choice.stem);
        if (whole && stem != details.fileName) RecordJobFileName(nameIP, mailboxId, jobId, stem);
    }
    if (!whole) return false;
    // Recorded only now that every page is there.
    m_placed->Note(folder + "/" + stem, owner);
    return true;
}

PageFolderName::Site::Record DropwellImpl::PlacedRecordOf(const wxString& path, const PlacedJob& owner) const {
    using Record = PageFolderName::Site::Record;
    if (m_placed->IsPlacedFor(path, owner)) return Record::PlacedForThisScan;
    // The job's own entry of another controller time only is told by its bytes.
    const std::optional<PlacedJob> placedFor = m_placed->JobOf(path);
    if (placedFor && !placedFor->MaybeSameScan(owner) && m_placed->Check(path) == PlacedFiles::Owner::Placed) {
        return Record::PlacedForAnotherScan;
    }
    return Record::None;
}

PageFolderName::Site DropwellImpl::PageFolderSite(const wxString& folder, const wxString& stem, const PlacedJob& owner,
                                                  const DROPWELL::stJobDetails& job, const wxString& nameIP,
                                                  const wxString& mailboxId, int jobId) {
    using Site = PageFolderName::Site;
    Site site;
    site.stem = stem;
    site.anotherJobsName = PageFolderOfAnotherJob(nameIP, mailboxId, jobId, stem);
    const wxString path = folder + "/" + stem;
    struct stat st;
    if (::lstat(path.fn_str(), &st) != 0) {
        // A name that cannot be looked at is no free name.
        site.entry = errno == ENOENT ? Site::Entry::Nothing : Site::Entry::Other;
        return site;
    }
    site.entry = S_ISDIR(st.st_mode) ? Site::Entry::Folder : Site::Entry::Other;
    site.record = PlacedRecordOf(path, owner);
    if (site.entry != Site::Entry::Folder || site.record != Site::Record::None) return site;
    const DROPWELL::stJobDetails named = Named(job, stem);
    if (!PageFolderName::ExactlyThePages(named, JobPaths::FolderNames(path))) return site;
    for (int page = 1; page <= job.pages; ++page) {
        const wxString pagePath = path + "/" + JobPaths::PageFileName(named, page);
        if (::lstat(pagePath.fn_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
            PlacedRecordOf(pagePath, owner) == Site::Record::PlacedForAnotherScan) {
            return site;
        }
    }
    site.holdsExactlyThePages = true;
    return site;
}

wxString DropwellImpl::EarlierPageFolder(const wxString& folder, const std::vector<wxString>& earlier,
                                         const wxString& building, const wxString& builtStem, const PlacedJob& owner,
                                         const DROPWELL::stJobDetails& details) {
    const DROPWELL::stJobDetails built = Named(details, builtStem);
    for (const wxString& stem : earlier) {
        // Looked at again: it may have changed during the download.
        const PageFolderName::Site site =
            PageFolderSite(folder, stem, owner, details, owner.server, owner.mailbox, owner.jobId);
        if (!site.holdsExactlyThePages) continue;
        const DROPWELL::stJobDetails named = Named(details, stem);
        bool same = true;
        for (int page = 1; page <= details.pages && same; ++page) {
            same = SameFileContents(building + "/" + JobPaths::PageFileName(built, page),
                                    folder + "/" + stem + "/" + JobPaths::PageFileName(named, page));
        }
        if (same) return stem;
    }
    return wxString();
}

bool DropwellImpl::PageFolderMayGoIn(const wxString& folder, const wxString& nameIP, const wxString& mailboxId,
                                     int jobId, std::uint64_t deletionsBefore) {
    // The mapping may have changed meanwhile, or the folder's deletions be held now.
    wxString password, now;
    return GetFolderMapDetails(nameIP, mailboxId, password, now) &&
           JobPaths::WithoutTrailingSeparator(now) == folder && FolderOwner::ServiceMayUse(folder) &&
           !PlacementWaitsForDeletions(folder, jobId, deletionsBefore);
}

bool DropwellImpl::TakeEarlierPageFolder(const wxString& folder, const wxString& stem, const PlacedJob& owner,
                                         const DROPWELL::stJobDetails& details, const wxString& nameIP,
                                         const wxString& mailboxId, int jobId, std::uint64_t deletionsBefore) {
    if (!PageFolderMayGoIn(folder, nameIP, mailboxId, jobId, deletionsBefore)) return false;
    const wxString pageFolder = folder + "/" + stem;
    VEQLOG(Info) << "Page folder " << pageFolder << " holds job " << jobId << "'s very pages: it is the job's";
    const DROPWELL::stJobDetails named = Named(details, stem);
    for (int page = 1; page <= details.pages; ++page) {
        m_placed->Note(pageFolder + "/" + JobPaths::PageFileName(named, page), owner);
    }
    FolderWatcher::GetInstance()->AddSubFolderEntry(pageFolder);
    return true;
}

bool DropwellImpl::MakeBuildFolder(const wxString& building) {
    // What an interrupted build left was removed by the mailbox's reconciliation.
    SetBuildingPageFolder(building);
    if (::mkdir(building.fn_str(), 0777) == 0) return true;
    SetBuildingPageFolder(wxString());
    return false;
}

bool DropwellImpl::MovePageFolderIn(const wxString& building, const wxString& folder, const wxString& stem,
                                    const PlacedJob& owner, const DROPWELL::stJobDetails& details,
                                    const wxString& nameIP, const wxString& mailboxId, int jobId,
                                    std::uint64_t deletionsBefore) {
    if (!PageFolderMayGoIn(folder, nameIP, mailboxId, jobId, deletionsBefore)) return false;
    const wxString pageFolder = folder + "/" + stem;
    if (!MoveFolderWithoutReplacing(building, pageFolder)) {
        // Taken meanwhile (a folder of the user's made during the download):
        // the next try takes the next free name.
        VEQLOG(Error) << "Unable to place page folder " << pageFolder << ": " << std::strerror(errno);
        JobFailed(nameIP, mailboxId, jobId, JobFault::Placement);
        return false;
    }
    const DROPWELL::stJobDetails named = Named(details, stem);
    for (int page = 1; page <= details.pages; ++page) {
        m_placed->Note(pageFolder + "/" + JobPaths::PageFileName(named, page), owner);
    }
    m_deletionHold.Placed(folder, stem);
    FolderWatcher::GetInstance()->AddSubFolderEntry(pageFolder);
    return true;
}

void DropwellImpl::RemoveBuildFolder(const wxString& building, const DROPWELL::stJobDetails& details,
                                     const wxString& stem) {
    // Only a real folder, and in it only the job's page files and part files:
    // anything else keeps the folder (and the job then waits). What is looked
    // at is what the folder holds, not every page the controller's count names.
    if (!JobPaths::IsRealDirectory(building)) return;
    const DROPWELL::stJobDetails named = Named(details, stem);
    for (const wxString& name : JobPaths::FolderNames(building)) {
        const wxString file = DropwellFileNames::IsPartFileName(name) ? DropwellFileNames::NameOfPart(name) : name;
        if (!IsPageFileName(named, file)) continue;
        const wxString path = building + "/" + name;
        struct stat st;
        if (::lstat(path.fn_str(), &st) == 0 && !S_ISDIR(st.st_mode)) ::unlink(path.fn_str());
    }
    ::rmdir(building.fn_str());
}

void DropwellImpl::SetBuildingPageFolder(const wxString& path) {
    std::lock_guard<std::mutex> lock(m_placingLock);
    m_buildingPageFolder = path;
}

bool DropwellImpl::PageFolderOfAnotherJob(const wxString& nameIP, const wxString& mailboxId, int jobId,
                                          const wxString& stem) {
    wxString password, folder;
    if (!GetFolderMapDetails(nameIP, mailboxId, password, folder)) return false;
    folder = JobPaths::WithoutTrailingSeparator(folder);
    std::lock_guard<std::recursive_mutex> servers(m_serversLock);
    std::lock_guard<std::recursive_mutex> jobs(m_jobsLock);
    for (const auto& server : m_servers) {
        const auto serverJobs = m_jobsDB.find(server.NameIP);
        if (serverJobs == m_jobsDB.end()) continue;
        for (const auto& [id, mapping] : server.MappedFolders) {
            if (JobPaths::WithoutTrailingSeparator(mapping.Folder) != folder) continue;
            const auto mailboxJobs = serverJobs->second.find(id);
            if (mailboxJobs == serverJobs->second.end()) continue;
            for (const auto& [otherId, other] : mailboxJobs->second) {
                const bool same = server.NameIP == nameIP && id == mailboxId && otherId == jobId;
                if (!same && JobPaths::IsPaged(other) && other.fileName == stem) return true;
            }
        }
    }
    return false;
}
