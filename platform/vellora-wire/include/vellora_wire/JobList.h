// Job lists travel in pages, so that a mailbox of any size fits frames of the
// ordinary limit. A listing request ends with i64 after: the reply holds the
// entries whose ids are above it, ascending, as many as fit one frame:
//   u32 count, per entry i32 id, i64 size, i32 pages, names, values; then u32 more
// (1: entries with higher ids follow; ask again with after = the last id).
// The first page asks with kListFromStart. A job present for the whole listing
// is in exactly one page, whatever is added or deleted meanwhile.
#pragma once

#include "vellora_wire/Codec.h"

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace vwire {

constexpr int64_t kListFromStart = INT64_MIN;

// The most one listing may bring, over all its pages, whatever the controller
// announces: beyond either, the listing call fails.
constexpr uint32_t kMaxListedJobs = 1u << 20;
constexpr uint64_t kMaxListBytes = 256ull << 20;

struct ListedJob {
    int32_t id = 0;
    int64_t size = 0;
    int32_t pages = 0;
    std::vector<std::string> names, values;
};

// Writes a page of entries (ascending ids) into out as a listing reply's fields,
// taking entries from the front while the fields stay within budget bytes.
// more: entries beyond these exist; the page says so also when some were left
// out. written tells how many went; false (nothing written) when the first
// entry alone exceeds the budget.
bool WriteJobPage(Writer& out, const std::vector<ListedJob>& entries, bool more, size_t budget, size_t& written);

// The budget of a page's fields in a reply body (after its i32 result).
constexpr size_t kJobPageBudget = kMaxBody - 4;

struct JobPage {
    std::vector<ListedJob> entries;
    bool more = false;
};

// Reads a page asked for with after. false when it is malformed: fields short
// or left over, names and values of different counts, ids not ascending or not
// above after, or "more" announced by a page without entries (no progress).
bool ReadJobPage(Reader& in, int64_t after, JobPage& page);

}  // namespace vwire
