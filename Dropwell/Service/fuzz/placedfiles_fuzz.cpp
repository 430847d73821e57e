// The record of placed files as another local user, or a damaged disk, may
// leave it: parsed as the service parses it at start, and what the parse gave
// written and parsed again, which must give the same entries (unless a line
// written grows beyond what a line may hold: raw CRs in a text are escaped).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "PlacedFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto entries = PlacedFiles::Parse(text);
    for (const auto& entry : entries) {
        if (PlacedFiles::Format({entry}).size() > PlacedFiles::kMaxLineBytes) return 0;
    }
    const auto again = PlacedFiles::Parse(PlacedFiles::Format(entries));
    if (again.size() != entries.size()) std::abort();
    for (const auto& [path, entry] : entries) {
        const auto found = again.find(path);
        if (found == again.end() || !found->second.identity.Matches(entry.identity) ||
            found->second.job.Known() != entry.job.Known() ||
            (entry.job.Known() && !found->second.job.SameScan(entry.job))) {
            std::abort();
        }
    }
    return 0;
}
