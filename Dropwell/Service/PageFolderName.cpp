#include "PageFolderName.h"

#include "DeletionMatch.h"

namespace PageFolderName {

Choice Choose(const std::vector<Site>& sites) {
    Choice choice;
    for (const Site& site : sites) {
        // A name another job of the folder has is left to that job, even
        // while nothing is there yet.
        if (site.anotherJobsName) continue;
        if (site.entry == Site::Entry::Nothing) {
            choice.stem = site.stem;
            return choice;
        }
        if (site.entry != Site::Entry::Folder) continue;
        if (site.record == Site::Record::PlacedForThisScan) {
            choice.stem = site.stem;
            choice.inPlace = true;
            choice.earlier.clear();
            return choice;
        }
        if (site.record == Site::Record::None && site.holdsExactlyThePages) choice.earlier.push_back(site.stem);
    }
    choice.earlier.clear();
    return choice;
}

bool ExactlyThePages(const DROPWELL::stJobDetails& job, const std::vector<wxString>& names) {
    // Names in a folder differ, and each page file name gives one page
    // number: as many page names as pages are every page.
    if (job.pages < 1 || names.size() != static_cast<size_t>(job.pages)) return false;
    for (const wxString& name : names) {
        if (!IsPageFileName(job, name)) return false;
    }
    return true;
}

}  // namespace PageFolderName
