/*
 * Writes and reads one page of a job listing. WriteJobPage sizes entries first and writes only
 * those within budget; ReadJobPage rebuilds a page and refuses one that would make a listing
 * repeat, go back or stall.
 */
#include "vellora_wire/JobList.h"

namespace vwire {

namespace {

// The count and the "more" flag around the entries.
constexpr size_t kPageFraming = 8;

size_t TextsSize(const std::vector<std::string>& texts) {
    size_t size = 4;
    for (const auto& t : texts) size += 4 + t.size();
    return size;
}

// Sizes follow the page fields: 4 + 8 + 4 for id, size and pages, and per list a 4-byte count plus
// 4 bytes and the text per item; names {"A"} and values {"a"} give 16 + 9 + 9 = 34.
size_t EntrySize(const ListedJob& e) { return 4 + 8 + 4 + TextsSize(e.names) + TextsSize(e.values); }

}  // namespace

bool WriteJobPage(Writer& out, const std::vector<ListedJob>& entries, bool more, size_t budget, size_t& written) {
    written = 0;
    // With budget 100 and three 34-byte entries, used goes 8, 42, 76, then 110 is over: written is
    // 2. Nothing is written on a false return.
    size_t used = kPageFraming;
    for (const auto& e : entries) {
        size_t size = EntrySize(e);
        if (used + size > budget) break;
        used += size;
        ++written;
    }
    if (written == 0 && !entries.empty()) return false;
    out.U32(static_cast<uint32_t>(written));
    for (size_t i = 0; i < written; ++i) {
        const ListedJob& e = entries[i];
        out.I32(e.id).I64(e.size).I32(e.pages).StrList(e.names).StrList(e.values);
    }
    // Entries cut by the budget force the flag to 1 even when the caller passed more as false.
    out.U32(more || written < entries.size() ? 1 : 0);
    return true;
}

bool ReadJobPage(Reader& in, int64_t after, JobPage& page) {
    page = JobPage();
    uint32_t count = in.U32();
    // Starting at after makes the first id exceed the cursor; each later one must exceed its
    // predecessor.
    int64_t last = after;
    // No room is reserved from the count: entries are taken as the bytes hold them.
    for (uint32_t i = 0; i < count && in.Ok(); ++i) {
        ListedJob e;
        e.id = in.I32();
        e.size = in.I64();
        e.pages = in.I32();
        e.names = in.StrList();
        e.values = in.StrList();
        if (!in.Ok()) return false;
        if (e.names.size() != e.values.size() || e.id <= last) return false;
        last = e.id;
        page.entries.push_back(std::move(e));
    }
    uint32_t more = in.U32();
    if (!in.Done() || more > 1) return false;
    page.more = more == 1;
    return !(page.more && page.entries.empty());
}

}  // namespace vwire
