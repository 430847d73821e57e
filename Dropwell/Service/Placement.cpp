#include "Placement.h"

#include "DeletionMatch.h"
#include "DropwellFileNames.h"
#include "JobPaths.h"
#include "StagingFile.h"

#include <sys/stat.h>
#include <unistd.h>

bool Placement::PlaceFile(const wxString& staged, const wxString& folder, const wxString& fileName,
                          const PlacedJob& owner, bool& taken, wxString& error) {
    const wxString path = folder + "/" + fileName;
    SetPlacingPart(folder + "/" + DropwellFileNames::PartFileName(fileName));
    // Known to the watcher before it appears, so that the user's deletion of it
    // is seen however soon it follows.
    m_watch.coming(folder, fileName);
    taken = false;
    bool placed = PlaceStagedFileAsNew(staged, folder, fileName, taken, error);
    if (!placed && taken) {
        // What was placed for this very scan before is replaced; a file with
        // the scan's very bytes is taken as its file unless it was placed for
        // another job or scan (that one stays theirs, or the user's). A file
        // placed for the job at another time only (the controller's clock
        // moved) is its file when the bytes are the same: the record then
        // takes the new time.
        const std::optional<PlacedJob> placedFor = m_placed.JobOf(path);
        const bool placedForOther = placedFor && !placedFor->MaybeSameScan(owner) &&
                                    m_placed.Check(path) == PlacedFiles::Owner::Placed;
        if (m_placed.IsPlacedFor(path, owner)) {
            placed = PlaceStagedFile(staged, folder, fileName, error);
        } else if (!placedForOther) {
            placed = SameFileContents(staged, path);
        }
    }
    SetPlacingPart(wxString());
    if (placed) {
        m_placed.Note(path, owner);
        m_hold.Placed(folder, fileName);
    }
    m_watch.settled(folder, fileName, placed);
    if (!placed && taken) error = "the name is taken by another file";
    return placed;
}

bool Placement::PlaceJobFile(const wxString& staged, const wxString& folder, const PlacedJob& owner,
                             const DROPWELL::stJobDetails& details, wxString& error) {
    // A file that holds the job's name already is never replaced: it may be the
    // user's own or another job's of that name. The job then takes its
    // collision name, or the first further one free when that is held too.
    bool placed = false;
    for (const wxString& stem : JobPaths::CandidateStems(details.fileName, owner.jobId)) {
        bool taken = false;
        placed = PlaceFile(staged, folder, DropwellFileNames::FileName(stem, details.format), owner, taken, error);
        if (placed) {
            if (stem != details.fileName) m_calls.renamed(owner, stem);
            break;
        }
        if (!taken) break;
    }
    ::unlink(staged.fn_str());
    return placed;
}

bool Placement::PlacePageInPlace(const wxString& staged, const wxString& folder, const wxString& pageFolderName,
                                 const wxString& fileName, const PlacedJob& owner, wxString& error) {
    const wxString pageFolder = folder + "/" + pageFolderName;
    if (!m_placed.IsPlacedFor(pageFolder, owner)) {
        error = "the page folder is not the job's own";
        return false;
    }
    m_hold.Placed(folder, pageFolderName);
    m_watch.watchPageFolder(pageFolder);
    bool taken = false;
    return PlaceFile(staged, pageFolder, fileName, owner, taken, error);
}

bool Placement::IsPlaced(const wxString& folder, const PlacedJob& owner, const DROPWELL::stJobDetails& job) const {
    const wxString path = JobPaths::JobPath(folder, job);
    if (!m_placed.IsPlacedFor(path, owner)) return false;
    if (!JobPaths::IsPaged(job)) return true;
    for (int page = 1; page <= job.pages; ++page) {
        if (!m_placed.IsPlacedFor(path + "/" + JobPaths::PageFileName(job, page), owner)) return false;
    }
    return true;
}

bool Placement::IsWhole(const PlacedJob& owner, const DROPWELL::stJobDetails& job) const {
    const std::optional<wxString> folder = m_calls.mappedFolder(owner.server, owner.mailbox);
    return folder && IsPlaced(JobPaths::WithoutTrailingSeparator(*folder), owner, job);
}

void Placement::RemoveLeftoverPartFiles(const wxString& folder, const wxString& directory,
                                        const DROPWELL::JobMap& jobs) {
    // Only ".<file name of one of the jobs>.veqpart", under one of the names
    // the job may take: what a copy of the service's own can have left.
    const auto isPartOfAJob = [&](const wxString& name) {
        if (!DropwellFileNames::IsPartFileName(name)) return false;
        const wxString fileName = DropwellFileNames::NameOfPart(name);
        for (const auto& [jobId, job] : jobs) {
            for (const wxString& stem : JobPaths::CandidateStems(job.fileName, jobId)) {
                DROPWELL::stJobDetails named = job;
                named.fileName = stem;
                // A paged job's entry in the mapped folder is its page folder, which has no part file.
                if (JobPaths::IsPaged(named) && directory == folder) continue;
                if (IsJobEntry(named, folder, directory, fileName)) return true;
            }
        }
        return false;
    };
    // A paged job's page folder built aside under its part name, left by an
    // interrupted build; not the one being built now.
    const auto buildOfAJob = [&](const wxString& name) -> const DROPWELL::stJobDetails* {
        if (directory != folder || !DropwellFileNames::IsPartFileName(name)) return nullptr;
        for (const auto& [jobId, job] : jobs) {
            if (!JobPaths::IsPaged(job)) continue;
            for (const wxString& stem : JobPaths::CandidateStems(job.fileName, jobId)) {
                if (name == DropwellFileNames::PartFileName(stem)) return &job;
            }
        }
        return nullptr;
    };
    for (const wxString& name : JobPaths::FolderNames(directory)) {
        const wxString path = directory + "/" + name;
        const DROPWELL::stJobDetails* job = buildOfAJob(name);
        if (job && JobPaths::IsRealDirectory(path)) {
            std::lock_guard<std::mutex> lock(m_lock);
            const wxString stem = DropwellFileNames::NameOfPart(name);
            if (path != m_building) RemoveBuildFolder(path, *job, stem);
            continue;
        }
        if (!isPartOfAJob(name)) continue;
        struct stat st;
        std::lock_guard<std::mutex> lock(m_lock);
        if (path == m_placingPart || ::lstat(path.fn_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        ::unlink(path.fn_str());
    }
}

void Placement::SetBuilding(const wxString& path) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_building = path;
}

void Placement::SetPlacingPart(const wxString& path) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_placingPart = path;
}

void Placement::RemoveBuildFolder(const wxString& building, const DROPWELL::stJobDetails& details,
                                  const wxString& stem) {
    // Only a real folder, and in it only the job's page files and part files:
    // anything else keeps the folder (and the job then waits). What is looked
    // at is what the folder holds, not every page the controller's count names.
    if (!JobPaths::IsRealDirectory(building)) return;
    DROPWELL::stJobDetails named = details;
    named.fileName = stem;
    for (const wxString& name : JobPaths::FolderNames(building)) {
        const wxString file = DropwellFileNames::IsPartFileName(name) ? DropwellFileNames::NameOfPart(name) : name;
        if (!IsPageFileName(named, file)) continue;
        const wxString path = building + "/" + name;
        struct stat st;
        if (::lstat(path.fn_str(), &st) == 0 && !S_ISDIR(st.st_mode)) ::unlink(path.fn_str());
    }
    ::rmdir(building.fn_str());
}
