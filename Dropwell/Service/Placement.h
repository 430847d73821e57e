// The placement of downloaded files into mapped folders: a staged file goes in
// under its name only when nothing holds that name (or what holds it is this
// very scan's), a single-file job takes its collision name when its own is
// taken, a page goes only into the job's own page folder; each placement is
// noted in the record of placed files and told to the hold and the watcher.
// Also what counts as a job placed whole, and the sweep of the part files and
// page-folder builds an interrupted placement left (never the one under way).
#pragma once

#include <functional>
#include <mutex>
#include <optional>

#include "DeletionHold.h"
#include "DropwellTypes.h"
#include "PlacedFiles.h"

// What the watcher of the mapped folders is told.
struct PlacementWatch {
    // fileName is about to appear in folder, and has appeared (or not).
    std::function<void(const wxString& folder, const wxString& fileName)> coming;
    std::function<void(const wxString& folder, const wxString& fileName, bool placed)> settled;
    // A page folder of a job is watched from now on.
    std::function<void(const wxString& pageFolder)> watchPageFolder;
};

class Placement {
public:
    struct Calls {
        // The job (owner) took the name stem instead of its own: the jobs database learns it.
        std::function<void(const PlacedJob& owner, const wxString& stem)> renamed;
        // The folder a mailbox is mapped to now, none when it is not mapped.
        std::function<std::optional<wxString>(const wxString& server, const wxString& mailbox)> mappedFolder;
    };
    Placement(PlacedFiles& placed, DeletionHold& hold, PlacementWatch watch, Calls calls)
        : m_placed(placed), m_hold(hold), m_watch(std::move(watch)), m_calls(std::move(calls)) {}

    // Places a staged file as folder/fileName for owner without replacing
    // another file, or keeps a file there with the same bytes unless it was
    // placed for another scan, or replaces what was placed for this very scan
    // before; the record notes it. taken: the name is held by another file.
    bool PlaceFile(const wxString& staged, const wxString& folder, const wxString& fileName, const PlacedJob& owner,
                   bool& taken, wxString& error);
    // Places a downloaded single-file job under its name, or its collision
    // name (or the first further one free) when another file holds that name;
    // the staged file is removed either way.
    bool PlaceJobFile(const wxString& staged, const wxString& folder, const PlacedJob& owner,
                      const DROPWELL::stJobDetails& details, wxString& error);
    // Places a page into the job's own page folder (and only there).
    bool PlacePageInPlace(const wxString& staged, const wxString& folder, const wxString& pageFolderName,
                          const wxString& fileName, const PlacedJob& owner, wxString& error);
    // Whether this scan of the job is whole in folder as placed for the job.
    bool IsPlaced(const wxString& folder, const PlacedJob& owner, const DROPWELL::stJobDetails& job) const;
    // The same in the folder its mailbox is mapped to now.
    bool IsWhole(const PlacedJob& owner, const DROPWELL::stJobDetails& job) const;
    // The job took the name stem instead of its own (a page folder's).
    void Renamed(const PlacedJob& owner, const wxString& stem) { m_calls.renamed(owner, stem); }
    // Removes the hidden part files that an interrupted copy of one of jobs
    // (a mailbox mapped to folder) left in directory, and the page folders
    // built aside for them, but not the one being written or built now, nor
    // any other hidden file.
    void RemoveLeftoverPartFiles(const wxString& folder, const wxString& directory, const DROPWELL::JobMap& jobs);
    // The page folder being built now (empty when none).
    void SetBuilding(const wxString& path);
    // Removes a build folder with the job's pages (named stem) in it; a
    // folder holding anything else stays.
    static void RemoveBuildFolder(const wxString& building, const DROPWELL::stJobDetails& details,
                                  const wxString& stem);

private:
    void SetPlacingPart(const wxString& path);

    PlacedFiles& m_placed;
    DeletionHold& m_hold;
    PlacementWatch m_watch;
    Calls m_calls;
    std::mutex m_lock;
    wxString m_placingPart;  // the part file being written now; under m_lock
    wxString m_building;     // the page folder being built now; under m_lock
};
