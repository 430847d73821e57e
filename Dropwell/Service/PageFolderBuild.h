// A paged job's page folder: what each of the names it may take holds now
// (see PageFolderName), its build aside under the hidden part name of its stem
// in the mapped folder, its move in whole (never over anything at its name),
// and the taking of a folder that holds this very scan placed before the
// record knew it. Nobody sees, or deletes a page of, a job not yet whole.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "DeletionHold.h"
#include "JobBackOffs.h"
#include "PageFolderName.h"
#include "Placement.h"
#include "PlacedFiles.h"

class PageFolderBuild {
public:
    struct Calls {
        // Whether another job in owner's mapped folder has a page folder named stem.
        std::function<bool(const PlacedJob& owner, const wxString& stem)> anotherJobsName;
        // Whether a whole page folder of owner may go into folder now: the
        // mailbox is still mapped there, the folder is the service's to use,
        // and no deletions there are held or were seen since deletionsBefore.
        std::function<bool(const wxString& folder, const PlacedJob& owner, std::uint64_t deletionsBefore)> mayGoIn;
    };

    PageFolderBuild(Placement& placement, PlacedFiles& placed, DeletionHold& hold, JobBackOffs& backOffs,
                    PlacementWatch watch, Calls calls)
        : m_placement(placement), m_placed(placed), m_hold(hold), m_backOffs(backOffs), m_watch(std::move(watch)),
          m_calls(std::move(calls)) {}

    // What the name stem holds in folder for owner's job.
    PageFolderName::Site Site(const wxString& folder, const wxString& stem, const PlacedJob& owner,
                              const DROPWELL::stJobDetails& job) const;
    // Makes the build folder (it is then the one being built, which no sweep removes).
    bool Begin(const wxString& building);
    // The first of the earlier names whose folder holds the job's pages with
    // the bytes of those built in building (named builtStem); empty when none.
    wxString EarlierWithTheBuiltPages(const wxString& folder, const std::vector<wxString>& earlier,
                                      const wxString& building, const wxString& builtStem, const PlacedJob& owner,
                                      const DROPWELL::stJobDetails& details) const;
    // Records the page folder stem, found holding this scan's very pages, as
    // the job's (nothing is written into it).
    bool TakeEarlier(const wxString& folder, const wxString& stem, const PlacedJob& owner,
                     const DROPWELL::stJobDetails& details, std::uint64_t deletionsBefore);
    // Moves the whole page folder in and records its pages; false when it may
    // not go in now, or the name was taken meanwhile (a failed placement).
    bool MoveIn(const wxString& building, const wxString& folder, const wxString& stem, const PlacedJob& owner,
                const DROPWELL::stJobDetails& details, std::uint64_t deletionsBefore);
    // The build is over: what is left of it (the job's pages only) goes.
    void End(const wxString& building, const DROPWELL::stJobDetails& details, const wxString& stem);

private:
    // What the record says of path: placed for this very scan, for another
    // scan (and unchanged since), or neither.
    PageFolderName::Site::Record RecordOf(const wxString& path, const PlacedJob& owner) const;
    void NotePages(const wxString& pageFolder, const wxString& stem, const PlacedJob& owner,
                   const DROPWELL::stJobDetails& details);

    Placement& m_placement;
    PlacedFiles& m_placed;
    DeletionHold& m_hold;
    JobBackOffs& m_backOffs;
    PlacementWatch m_watch;
    Calls m_calls;
};
