// The job a placed file or page folder was placed for: the controller
// (NameIP), the mailbox and the job id, and what the job list said of the scan
// at the time (size, pages, finish time). A controller that starts its ids
// anew gives an old id to another scan: the same id with another size, page
// count or time is another scan, and the file placed before is not its file
// (but for a file with the very bytes, when only the time differs).
#pragma once

#include <cstdint>

#include <wx/string.h>

#include "ServiceRecords.h"

struct PlacedJob {
    wxString server;   // NameIP; empty for an entry recorded before jobs were
    wxString mailbox;
    int jobId = 0;
    std::int64_t size = -1;        // -1: the list gave none
    int pages = 0;
    std::int64_t finishTime = -1;  // -1: the list gave none

    static PlacedJob Of(const wxString& server, const wxString& mailbox, int jobId,
                        const DROPWELL::stJobDetails& details) {
        return PlacedJob{server, mailbox, jobId, details.size, details.pages, details.finishTime};
    }

    // Whether the entry says for which job it was placed (a record written
    // before jobs were recorded does not).
    bool Known() const { return !server.empty(); }
    bool SameJob(const PlacedJob& other) const {
        return Known() && server == other.server && mailbox == other.mailbox && jobId == other.jobId;
    }
    // Same job, size and pages, the time perhaps not: a controller whose clock
    // was moved lists its scans at other times. Only the bytes tell whether
    // such a file is this scan's.
    bool MaybeSameScan(const PlacedJob& other) const {
        return SameJob(other) && size == other.size && pages == other.pages;
    }
    bool SameScan(const PlacedJob& other) const {
        return SameJob(other) && size == other.size && pages == other.pages && finishTime == other.finishTime;
    }
};
