/*
 * Makes and frees the C-heap strings, string lists and attribute records passed across the C
 * interface. Every block comes from vellora_malloc. Attribute records have two layouts.
 * FillAttributes gives each text and each array its own allocation, which ClearAttributes frees.
 * FillPackedAttributes puts both pointer arrays and all text in one block, which
 * ClearPackedAttributes frees. A record must be cleared by the function matching the fill that
 * made it.
 */
#include "Heap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

extern "C" {

// A zero size is raised to 1, so a null result always means failure rather than an empty
// allocation.
VELLORA_API void* vellora_malloc(size_t size) { return std::malloc(size ? size : 1); }

VELLORA_API void vellora_free(void* p) { std::free(p); }

// A null list is not an error. Entries may be null, since free ignores null.
VELLORA_API int freeStringList(char** list, int count) {
    if (!list) return VELLORA_OK;
    for (int i = 0; i < count; ++i) std::free(list[i]);
    std::free(list);
    return VELLORA_OK;
}

// The source is read into vectors and rebuilt with FillAttributes, so the copy owns separate
// allocations even when the source is packed. *copy stays null on every failure.
VELLORA_API int duplicateVelloraAttributes(ScanAttributes** copy, const ScanAttributes* source) {
    if (!copy) return VELLORA_PARAMETER_MAY_NOT_BE_NULL;
    *copy = nullptr;
    if (!source || source->count < 0) return VELLORA_PARAMETER_MAY_NOT_BE_NULL;
    std::vector<std::string> names, values;
    vellora::ReadAttributes(source, names, values);
    auto* record = static_cast<ScanAttributes*>(vellora_malloc(sizeof(ScanAttributes)));
    if (!record) return VELLORA_OUT_OF_MEMORY;
    *record = ScanAttributes{nullptr, nullptr, 0};
    if (!vellora::FillAttributes(*record, names, values)) {
        std::free(record);
        return VELLORA_OUT_OF_MEMORY;
    }
    *copy = record;
    return VELLORA_OK;
}

VELLORA_API int freeVelloraAttributes(ScanAttributes* attributes) {
    if (!attributes) return VELLORA_OK;
    vellora::ClearAttributes(*attributes);
    std::free(attributes);
    return VELLORA_OK;
}

}  // extern "C"

namespace vellora {

char* HeapText(const std::string& text) {
    auto* p = static_cast<char*>(vellora_malloc(text.size() + 1));
    if (!p) return nullptr;
    std::memcpy(p, text.data(), text.size());
    p[text.size()] = '\0';
    return p;
}

// Empty optionals leave null entries. If the text at index i fails, only entries 0..i-1 and the
// array are freed; a failure at i=2 frees entries 0 and 1.
char** HeapTextList(const std::vector<std::optional<std::string>>& texts) {
    auto** list = static_cast<char**>(vellora_malloc(sizeof(char*) * texts.size()));
    if (!list) return nullptr;
    for (size_t i = 0; i < texts.size(); ++i) {
        list[i] = nullptr;
        if (texts[i] && !(list[i] = HeapText(*texts[i]))) {
            freeStringList(list, static_cast<int>(i));
            return nullptr;
        }
    }
    return list;
}

char** HeapTextList(const std::vector<std::string>& texts) {
    return HeapTextList(std::vector<std::optional<std::string>>(texts.begin(), texts.end()));
}

// Only the first min(names, values) pairs are kept: 3 names and 2 values give count 2. Empty input
// still yields non-null arrays, because vellora_malloc(0) allocates 1 byte.
bool FillAttributes(ScanAttributes& record, const std::vector<std::string>& names,
                    const std::vector<std::string>& values) {
    size_t n = names.size() < values.size() ? names.size() : values.size();
    std::vector<std::string> keys(names.begin(), names.begin() + static_cast<long>(n));
    std::vector<std::string> vals(values.begin(), values.begin() + static_cast<long>(n));
    record.names = HeapTextList(keys);
    record.values = HeapTextList(vals);
    record.count = static_cast<long>(n);
    if (!record.names || !record.values) {
        ClearAttributes(record);
        return false;
    }
    return true;
}

void ClearAttributes(ScanAttributes& record) {
    int n = static_cast<int>(record.count);
    if (record.names) freeStringList(record.names, n);
    if (record.values) freeStringList(record.values, n);
    record = ScanAttributes{nullptr, nullptr, 0};
}

bool FillPackedAttributes(ScanAttributes& record, const std::vector<std::string>& names,
                          const std::vector<std::string>& values) {
    const size_t n = std::min(names.size(), values.size());
    // The layout is 2n pointers followed by the NUL-terminated texts. For names {"a"} and values
    // {"bc"} on 64-bit: 16 + 2 + 3 = 21 bytes.
    size_t size = 2 * n * sizeof(char*);
    for (size_t i = 0; i < n; ++i) size += names[i].size() + 1 + values[i].size() + 1;
    auto* block = static_cast<char*>(vellora_malloc(size));
    if (!block) {
        record = ScanAttributes{nullptr, nullptr, 0};
        return false;
    }
    auto** arrays = reinterpret_cast<char**>(block);
    char* text = block + 2 * n * sizeof(char*);
    auto put = [&text](const std::string& s) {
        char* at = text;
        std::memcpy(at, s.data(), s.size());
        at[s.size()] = '\0';
        text += s.size() + 1;
        return at;
    };
    for (size_t i = 0; i < n; ++i) {
        arrays[i] = put(names[i]);
        arrays[n + i] = put(values[i]);
    }
    record.names = arrays;
    // The values array starts right after the n name pointers in the same block.
    record.values = arrays + n;
    record.count = static_cast<long>(n);
    return true;
}

void ClearPackedAttributes(ScanAttributes& record) {
    // Only names is freed because it is the block's start; values and every text point inside that
    // block.
    vellora_free(record.names);
    record = ScanAttributes{nullptr, nullptr, 0};
}

// A zero size becomes 1, so realloc never frees the block and returns null.
void* HeapResize(void* block, size_t size) { return std::realloc(block, size ? size : 1); }

void ReadAttributes(const ScanAttributes* record, std::vector<std::string>& names,
                    std::vector<std::string>& values) {
    names.clear();
    values.clear();
    // A missing record or array, or a count of zero or less, gives empty vectors. Null entries are
    // read as empty strings.
    if (!record || record->count <= 0 || !record->names || !record->values) return;
    for (long i = 0; i < record->count; ++i) {
        names.push_back(record->names[i] ? record->names[i] : "");
        values.push_back(record->values[i] ? record->values[i] : "");
    }
}

}  // namespace vellora
