// Paged jobs (JPEG, one file per page): the name their page folder takes
// (PageFolderName), and its build (PageFolderBuild); the placement of files
// (Placement) made with the service's watcher and jobs database.
#include "DropwellImpl.h"

#include "DropwellFileNames.h"
#include "JobPaths.h"
#include "Logger.h"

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
        sites.push_back(m_pageFolders->Site(folder, stem, owner, details));
    }
    const PageFolderName::Choice choice = PageFolderName::Choose(sites);
    if (choice.stem.empty()) {
        VEQLOG(Error) << "Unable to place job " << jobId << " in folder " << folder
                      << " as every name it may take is taken";
        m_backOffs.Failed(nameIP, mailboxId, jobId, JobBackOffs::Fault::Placement);
        return false;
    }
    // The job's own page folder (of this very scan, pages missing) gets the
    // pages it lacks in place. Any other is built aside under a hidden name
    // and moved in whole, so that nobody sees (or deletes a page of) a job
    // not yet whole.
    if (choice.inPlace && choice.stem != details.fileName) m_placement->Renamed(owner, choice.stem);
    const wxString building = choice.inPlace ? folder + "/" + choice.stem
                                             : folder + "/" + DropwellFileNames::PartFileName(choice.stem);
    if (!choice.inPlace && !m_pageFolders->Begin(building)) {
        VEQLOG(Error) << "Unable to build the page folder of job " << jobId << " in folder " << folder;
        m_backOffs.Failed(nameIP, mailboxId, jobId, JobBackOffs::Fault::Placement);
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
            const wxString earlier =
                m_pageFolders->EarlierWithTheBuiltPages(folder, choice.earlier, building, choice.stem, owner, details);
            if (!earlier.empty()) {
                stem = earlier;
                whole = m_pageFolders->TakeEarlier(folder, stem, owner, details, deletionsBefore);
            } else {
                whole = m_pageFolders->MoveIn(building, folder, stem, owner, details, deletionsBefore);
            }
        }
        m_pageFolders->End(building, details, choice.stem);
        if (whole && stem != details.fileName) m_placement->Renamed(owner, stem);
    }
    if (!whole) return false;
    // Recorded only now that every page is there.
    m_placed->Note(folder + "/" + stem, owner);
    return true;
}
