// The files the service placed a moment ago, by path, and the fence that keeps
// a placement and the start of a folder's removal apart. A removal (rm -rf, a
// file manager) lists the folder first and removes it last; a file placed
// after its listing keeps the folder from going. The watcher learns of the
// removal only a little after it began, so the files placed since it can
// have begun are taken back then: they were not among what was removed (their
// jobs stay on the controller and are placed again once the removal is decided). The fence is held from a placement's check of
// the folder until it is recorded, and by Take, so that each placement is
// either seen by Take or sees the removal.
#pragma once

#include <chrono>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include <wx/string.h>

class RecentPlacements {
public:
    // How far back a placement can count as made after a removal began.
    static constexpr std::chrono::milliseconds kMoment{500};

    // Recursive: a placement may report the deletion of its own file on its thread.
    std::unique_lock<std::recursive_mutex> Fence() { return std::unique_lock<std::recursive_mutex>(m_fence); }
    // A file placed now; the caller holds the fence.
    void Note(const wxString& path);
    // Takes the files placed in folder or a folder below it since the time
    // given (no further back than the moment).
    std::vector<wxString> Take(const wxString& folder, std::chrono::steady_clock::time_point since);

private:
    std::recursive_mutex m_fence;
    std::deque<std::pair<std::chrono::steady_clock::time_point, wxString>> m_placed;  // under m_fence, oldest first
};
