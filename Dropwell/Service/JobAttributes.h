// What the service takes from a job's attribute list: its name, format and
// pages, and its size and finish time (which tell one scan from another).
#pragma once

#include "ServiceRecords.h"

struct ScanAttributes;

namespace JobAttributes {

// The most pages a job is taken to have, whatever its count says: every loop
// over a job's pages ends there.
constexpr int kMostPages = 10000;

// Reads name, format, page count, size and finish time from the job's attributes into details:
// the UTF-8 name when there is one, else the plain name; the format "JPEG" for
// a JPEG job, else, of the formats the job offers, the default format (PDF when
// none is named) when the system knows it, else the first offered one it knows,
// else the first offered one (which the download refuses); details keep their
// format when none is offered. The page count is 0 when it is no number or
// below 0, and at most kMostPages. The name is made safe for a path ("Job_<id>"
// when nothing is left).
void Read(const ScanAttributes* attributes, int jobId, DROPWELL::stJobDetails& details);

}  // namespace JobAttributes
