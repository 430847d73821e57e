/*
 * Places absolute paths under a root prefix read once from VEQ_ROOT, and derives a suffix that
 * tells roots apart in names they all share. RootPrefix caches the trimmed prefix in a
 * function-local static, UnderRoot prepends it, and RootSuffix hashes the root's canonical path.
 */
#include "VeqRoot.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

namespace veqplatform {

const std::string& RootPrefix() {
    static const std::string prefix = [] {
        const char* env = std::getenv("VEQ_ROOT");
        // Unset or empty means "/"; trailing slashes are then trimmed, so "/stage//" becomes
        // "/stage" and "/" becomes "".
        std::string root = (env && *env) ? env : "/";
        while (root.size() > 1 && root.back() == '/') root.pop_back();
        return root == "/" ? std::string() : root;
    }();
    return prefix;
}

std::string UnderRoot(const std::string& absolutePath) {
    // Relative and empty paths pass through unchanged.
    if (absolutePath.empty() || absolutePath.front() != '/') return absolutePath;
    return RootPrefix() + absolutePath;
}

namespace {

// 64-bit FNV-1a: short, stable across runs and builds.
unsigned long long Digest(const std::string& text) {
    unsigned long long hash = 1469598103934665603ULL;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ULL;
    }
    return hash;
}

}  // namespace

std::string RootSuffix() {
    const std::string& root = RootPrefix();
    if (root.empty()) return std::string();
    char canonical[PATH_MAX];
    // When realpath fails, the prefix as written is hashed instead.
    const std::string rootPath = ::realpath(root.c_str(), canonical) ? std::string(canonical) : root;
    if (rootPath == "/") return std::string();
    char suffix[24];
    // "_" and 16 hex digits make 17 characters plus the terminator, which fits the 24-byte buffer.
    std::snprintf(suffix, sizeof suffix, "_%016llx", Digest(rootPath));
    return suffix;
}

}  // namespace veqplatform
