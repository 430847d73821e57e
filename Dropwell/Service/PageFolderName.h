// The name a paged job's page folder takes in its mapped folder. The job's
// names are tried in order (JobPaths::CandidateStems). A name is the job's when
// nothing holds it, or when it holds the page folder the service placed for
// this very scan (its missing pages are then put in place). Nothing is ever
// written into any other entry of that name: a user's folder, empty or not,
// and what is left of a deleted job's page folder stay as they are, and the
// next name is tried.
//
// A folder that holds exactly the job's pages and nothing else, none of them
// (nor the folder) placed for another scan as the record says, may be this
// very scan placed before the record knew it (a record lost, or written
// before it named jobs; a controller whose clock moved). It is looked at once
// the job is built under the next free name: when each of its pages has the
// built page's bytes, it is taken as the job's (as a single file with the
// job's very bytes is) and the build is dropped; else the build is moved in.
#pragma once

#include <vector>

#include "ServiceRecords.h"

namespace PageFolderName {

// What one of the job's names holds.
struct Site {
    enum class Entry { Nothing, Folder, Other };  // Other: a file, a link, anything not a folder
    enum class Record { None, PlacedForThisScan, PlacedForAnotherScan };

    wxString stem;
    Entry entry = Entry::Nothing;
    // What the record of placed files says of the entry.
    Record record = Record::None;
    // Another job of the same mapped folder is known under that name.
    bool anotherJobsName = false;
    // A folder holding exactly the job's pages as plain files, none of them
    // placed for another scan.
    bool holdsExactlyThePages = false;
};

struct Choice {
    // The name the pages go to; empty when every name is taken.
    wxString stem;
    // The job's own page folder is there: its missing pages go in place.
    bool inPlace = false;
    // Names before stem that may hold this scan placed earlier, in order.
    std::vector<wxString> earlier;
};

// The sites of the job's names, in the order they are tried.
Choice Choose(const std::vector<Site>& sites);

// Whether names (what a folder holds) are every page of job, with nothing
// else: no hidden file, no page the job does not have.
bool ExactlyThePages(const DROPWELL::stJobDetails& job, const std::vector<wxString>& names);

}  // namespace PageFolderName
