/*
 * Placements are kept oldest first, so Note trims the expired ones from the front, and Take
 * removes each match it returns, so a placement is taken at most once.
 */
#include "RecentPlacements.h"

#include <algorithm>

void RecentPlacements::Note(const wxString& path) {
    const auto now = std::chrono::steady_clock::now();
    while (!m_placed.empty() && now - m_placed.front().first > kMoment) m_placed.pop_front();
    m_placed.emplace_back(now, path);
}

std::vector<wxString> RecentPlacements::Take(const wxString& folder, std::chrono::steady_clock::time_point since) {
    std::lock_guard<std::recursive_mutex> lock(m_fence);
    since = std::max(since, std::chrono::steady_clock::now() - kMoment);
    std::vector<wxString> taken;
    for (auto entry = m_placed.begin(); entry != m_placed.end();) {
        // The added separator keeps folder "/x/Scan" from matching "/x/Scans/a".
        if (entry->first >= since && entry->second.StartsWith(folder + "/")) {
            taken.push_back(entry->second);
            entry = m_placed.erase(entry);
        } else {
            ++entry;
        }
    }
    return taken;
}
