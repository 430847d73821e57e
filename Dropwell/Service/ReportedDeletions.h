// The jobs that controllers reported deleted, in the order reported. A listing
// begun before such a report may still hold the job, and the report may have
// been handled before the listing's jobs were known, finding nothing: the
// mailbox is then listed again, so that a later listing removes the file.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <utility>

#include <wx/string.h>

class ReportedDeletions {
public:
    // The most reports remembered; a listing that began before the oldest
    // remembered one is taken to have seen a report of its jobs.
    static constexpr size_t kMostKept = 4096;

    explicit ReportedDeletions(size_t mostKept = kMostKept) : m_mostKept(mostKept) {}

    // A mark of the reports so far, taken before a listing.
    std::uint64_t Mark() const;
    void Reported(const wxString& server, int jobId);
    // Whether one of jobs of server was reported deleted since mark.
    bool AnySince(const wxString& server, std::uint64_t mark, const std::set<int>& jobs) const;

private:
    struct Report {
        std::uint64_t number;
        wxString server;
        int jobId;
    };
    const size_t m_mostKept;
    mutable std::mutex m_lock;
    std::deque<Report> m_reports;  // oldest first
    std::uint64_t m_count = 0;
};
