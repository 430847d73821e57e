// The removal of what the service placed for a job, when the job is deleted
// on its controller or gone from its mailbox: only the file (or page folder
// with every page) placed for that very scan and unchanged since goes; any
// other file, or one the user changed, stays and is the user's.
#pragma once

#include <functional>
#include <vector>

#include "DropwellTypes.h"
#include "PlacedFiles.h"

class PlacedRemoval {
public:
    // unwatchPageFolder: the watch of a page folder about to be removed ends.
    PlacedRemoval(PlacedFiles& placed, std::function<void(const wxString& pageFolder)> unwatchPageFolder)
        : m_placed(placed), m_unwatchPageFolder(std::move(unwatchPageFolder)) {}

    // Removes the file placed for this scan of job. False when the file
    // could not be removed, or is missing from a folder that is missing too;
    // a file gone from a folder still there has nothing left to remove.
    bool RemoveFile(const wxString& path, const PlacedJob& job);
    // Removes the page folder with every page when all are as placed for this
    // scan of job (pages: the paths of its pages, as many as the job has);
    // else everything stays and is the user's. False when a page could not
    // be removed, or the mapped folder is not there.
    bool RemovePageFolder(const wxString& pageFolder, const PlacedJob& job, const std::vector<wxString>& pages);
    // Removes a job file or page folder whose job is gone from its mailbox,
    // as a reported deletion would: only while it is still as placed.
    void RemoveJobGone(const PlacedFiles::GoneJobEntry& gone);
    // The paths of the pages of a paged job in its page folder.
    static std::vector<wxString> PagePaths(const wxString& pageFolder, const DROPWELL::stJobDetails& details);

private:
    bool FileAlreadyGone(const wxString& path);

    PlacedFiles& m_placed;
    std::function<void(const wxString&)> m_unwatchPageFolder;
};
