/*
 * Carries out the steps of placing a paged job's page folder. Site inspects one candidate name.
 * Begin creates and marks the build folder. Then either EarlierWithTheBuiltPages and TakeEarlier
 * adopt an existing folder with identical bytes, or MoveIn moves the build in. End clears the mark
 * and removes what remains. RecordOf reads the placed-files record, and NotePages writes to it.
 */
#include "PageFolderBuild.h"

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
    // RENAME_NOREPLACE makes the kernel refuse any existing entry at to, an empty folder included,
    // with EEXIST.
    if (::renameat2(AT_FDCWD, from.fn_str(), AT_FDCWD, to.fn_str(), RENAME_NOREPLACE) == 0) return true;
    // The code falls back to an lstat check and a plain rename only when the call itself is
    // unsupported. Any other failure keeps its errno for the caller.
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
    // Page file names derive from fileName, so a copy under another stem gives that stem's page
    // names.
    named.fileName = stem;
    return named;
}

}  // namespace

PageFolderName::Site::Record PageFolderBuild::RecordOf(const wxString& path, const PlacedJob& owner) const {
    using Record = PageFolderName::Site::Record;
    // A path tied to this very scan wins before any check of its bytes.
    if (m_placed.IsPlacedFor(path, owner)) return Record::PlacedForThisScan;
    // The job's own entry of another controller time only is told by its bytes.
    const std::optional<PlacedJob> placedFor = m_placed.JobOf(path);
    // An entry recorded for a job that may be this same scan, or whose bytes changed since, counts
    // as None.
    if (placedFor && !placedFor->MaybeSameScan(owner) && m_placed.Check(path) == PlacedFiles::Owner::Placed) {
        return Record::PlacedForAnotherScan;
    }
    return Record::None;
}

PageFolderName::Site PageFolderBuild::Site(const wxString& folder, const wxString& stem, const PlacedJob& owner,
                                           const DROPWELL::stJobDetails& job) const {
    using Site = PageFolderName::Site;
    Site site;
    site.stem = stem;
    site.anotherJobsName = m_calls.anotherJobsName(owner, stem);
    const wxString path = folder + "/" + stem;
    struct stat st;
    if (::lstat(path.fn_str(), &st) != 0) {
        // A name that cannot be looked at is no free name.
        site.entry = errno == ENOENT ? Site::Entry::Nothing : Site::Entry::Other;
        return site;
    }
    site.entry = S_ISDIR(st.st_mode) ? Site::Entry::Folder : Site::Entry::Other;
    site.record = RecordOf(path, owner);
    // Only a folder with nothing recorded for it goes on to the check of its pages.
    if (site.entry != Site::Entry::Folder || site.record != Site::Record::None) return site;
    const DROPWELL::stJobDetails named = Named(job, stem);
    if (!PageFolderName::ExactlyThePages(named, JobPaths::FolderNames(path))) return site;
    for (int page = 1; page <= job.pages; ++page) {
        const wxString pagePath = path + "/" + JobPaths::PageFileName(named, page);
        // Each page must be a plain file (links are not followed) and must not be recorded for
        // another scan. One failure leaves holdsExactlyThePages false.
        if (::lstat(pagePath.fn_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
            RecordOf(pagePath, owner) == Site::Record::PlacedForAnotherScan) {
            return site;
        }
    }
    site.holdsExactlyThePages = true;
    return site;
}

bool PageFolderBuild::Begin(const wxString& building) {
    // What an interrupted build left was removed by the mailbox's reconciliation.
    m_placement.SetBuilding(building);
    // The mark is set before mkdir and cleared if mkdir fails, for example when something already
    // sits at building.
    if (::mkdir(building.fn_str(), 0777) == 0) return true;
    m_placement.SetBuilding(wxString());
    return false;
}

wxString PageFolderBuild::EarlierWithTheBuiltPages(const wxString& folder, const std::vector<wxString>& earlier,
                                                   const wxString& building, const wxString& builtStem,
                                                   const PlacedJob& owner,
                                                   const DROPWELL::stJobDetails& details) const {
    const DROPWELL::stJobDetails built = Named(details, builtStem);
    for (const wxString& stem : earlier) {
        // Looked at again: it may have changed during the download.
        if (!Site(folder, stem, owner, details).holdsExactlyThePages) continue;
        const DROPWELL::stJobDetails named = Named(details, stem);
        bool same = true;
        // Page names differ by stem, so built pages use builtStem and the earlier folder's pages
        // use stem. The loop stops at the first page whose bytes differ.
        for (int page = 1; page <= details.pages && same; ++page) {
            same = SameFileContents(building + "/" + JobPaths::PageFileName(built, page),
                                    folder + "/" + stem + "/" + JobPaths::PageFileName(named, page));
        }
        if (same) return stem;
    }
    return wxString();
}

bool PageFolderBuild::TakeEarlier(const wxString& folder, const wxString& stem, const PlacedJob& owner,
                                  const DROPWELL::stJobDetails& details, std::uint64_t deletionsBefore) {
    // mayGoIn is checked first, so nothing is recorded when the folder may not take the job now.
    if (!m_calls.mayGoIn(folder, owner, deletionsBefore)) return false;
    const wxString pageFolder = folder + "/" + stem;
    VEQLOG(Info) << "Page folder " << pageFolder << " holds job " << owner.jobId << "'s very pages: it is the job's";
    NotePages(pageFolder, stem, owner, details);
    m_watch.watchPageFolder(pageFolder);
    return true;
}

bool PageFolderBuild::MoveIn(const wxString& building, const wxString& folder, const wxString& stem,
                             const PlacedJob& owner, const DROPWELL::stJobDetails& details,
                             std::uint64_t deletionsBefore) {
    if (!m_calls.mayGoIn(folder, owner, deletionsBefore)) return false;
    const wxString pageFolder = folder + "/" + stem;
    if (!MoveFolderWithoutReplacing(building, pageFolder)) {
        // Taken meanwhile (a folder of the user's made during the download):
        // the next try takes the next free name.
        VEQLOG(Error) << "Unable to place page folder " << pageFolder << ": " << std::strerror(errno);
        // The failure is counted as a placement fault in the job's back-offs.
        m_backOffs.Failed(owner.server, owner.mailbox, owner.jobId, JobBackOffs::Fault::Placement);
        return false;
    }
    NotePages(pageFolder, stem, owner, details);
    // Unlike TakeEarlier, a moved-in folder is also reported to the deletion hold.
    m_hold.Placed(folder, stem);
    m_watch.watchPageFolder(pageFolder);
    return true;
}

void PageFolderBuild::End(const wxString& building, const DROPWELL::stJobDetails& details, const wxString& stem) {
    m_placement.SetBuilding(wxString());
    Placement::RemoveBuildFolder(building, details, stem);
}

void PageFolderBuild::NotePages(const wxString& pageFolder, const wxString& stem, const PlacedJob& owner,
                                const DROPWELL::stJobDetails& details) {
    const DROPWELL::stJobDetails named = Named(details, stem);
    // Every page from 1 to pages is noted under the stem's page names and tied to owner.
    for (int page = 1; page <= details.pages; ++page) {
        m_placed.Note(pageFolder + "/" + JobPaths::PageFileName(named, page), owner);
    }
}
