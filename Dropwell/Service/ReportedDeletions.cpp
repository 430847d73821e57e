/*
 * Each report is numbered from one upward, so a mark is just the count at the time of listing and
 * AnySince compares numbers, not times; all three methods share one mutex.
 */
#include "ReportedDeletions.h"

std::uint64_t ReportedDeletions::Mark() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_count;
}

void ReportedDeletions::Reported(const wxString& server, int jobId) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_reports.push_back(Report{++m_count, server, jobId});
    if (m_reports.size() > m_mostKept) m_reports.pop_front();
}

bool ReportedDeletions::AnySince(const wxString& server, std::uint64_t mark, const std::set<int>& jobs) const {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_count == mark) return false;
    // Reports since the mark were forgotten: any of them may have been one of these jobs.
    if (m_reports.empty() || m_reports.front().number > mark + 1) return true;
    // Walks from the newest back to the first report at or before the mark: with mark 5 and kept
    // numbers 3 to 9, it checks 9 down to 6.
    for (auto report = m_reports.rbegin(); report != m_reports.rend() && report->number > mark; ++report) {
        if (report->server == server && jobs.count(report->jobId)) return true;
    }
    return false;
}
