#include "DeletionHold.h"

#include "Logger.h"

#include <algorithm>
#include <utility>

namespace {

// Whether one of the folders lies inside the other, or both are the same.
bool Related(const wxString& a, const wxString& b) {
    return a == b || a.StartsWith(b + "/") || b.StartsWith(a + "/");
}

}  // namespace

DeletionHold::DeletionHold(std::chrono::milliseconds quiet, std::chrono::milliseconds longest)
    : m_quiet(quiet), m_longest(longest) {}

DeletionHold::~DeletionHold() { Stop(); }

void DeletionHold::Start(Receiver receiver) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_thread.joinable()) return;
    m_receiver = std::move(receiver);
    m_stop = false;
    m_thread = std::thread(&DeletionHold::Run, this);
}

size_t DeletionHold::Stop() {
    std::thread thread;
    size_t dropped = 0;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stop = true;
        for (const auto& [folder, burst] : m_bursts) dropped += burst.deletions.size();
        m_bursts.clear();
        thread = std::move(m_thread);
    }
    m_wake.notify_all();
    if (thread.joinable()) thread.join();
    return dropped;
}

void DeletionHold::Hold(const wxString& folder, const wxString& fileName, const FileIdentity& identity) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_stop || !m_thread.joinable()) return;
        const auto now = std::chrono::steady_clock::now();
        // A removal under way anywhere in this part of the tree keeps it all waiting.
        for (auto& [held, burst] : m_bursts) {
            if (Related(held, folder)) burst.last = now;
        }
        Burst& burst = m_bursts[folder];
        if (burst.deletions.empty()) burst.first = burst.last = now;
        burst.deletions.push_back({folder, fileName, identity});
    }
    m_wake.notify_all();
}

std::vector<HeldDeletion> DeletionHold::DropIn(const wxString& folder) {
    std::vector<HeldDeletion> dropped;
    std::lock_guard<std::mutex> lock(m_lock);
    for (auto burst = m_bursts.begin(); burst != m_bursts.end();) {
        if (burst->first == folder || burst->first.StartsWith(folder + "/")) {
            for (HeldDeletion& deletion : burst->second.deletions) dropped.push_back(std::move(deletion));
            burst = m_bursts.erase(burst);
        } else {
            ++burst;
        }
    }
    return dropped;
}

bool DeletionHold::Holding(const wxString& folder) {
    std::lock_guard<std::mutex> lock(m_lock);
    for (const auto& [held, burst] : m_bursts) {
        if (Related(held, folder)) return true;
    }
    return false;
}

bool DeletionHold::SameFolder(const wxString& folder, const FileIdentity& identity) {
    const std::optional<FileIdentity> now = FolderIdentity(folder);
    return now && now->Matches(identity);
}

std::chrono::steady_clock::time_point DeletionHold::Due(const Burst& burst) const {
    return std::min(burst.last + m_quiet, burst.first + m_longest);
}

DeletionHold::Bursts::iterator DeletionHold::NextDue() {
    return std::min_element(m_bursts.begin(), m_bursts.end(),
                            [this](const auto& a, const auto& b) { return Due(a.second) < Due(b.second); });
}

void DeletionHold::Run() {
    std::unique_lock<std::mutex> lock(m_lock);
    while (!m_stop) {
        if (m_bursts.empty()) {
            m_wake.wait(lock);
            continue;
        }
        const auto next = NextDue();
        const auto due = Due(next->second);
        if (std::chrono::steady_clock::now() < due) {
            m_wake.wait_until(lock, due);
            continue;
        }
        const wxString folder = next->first;
        const Burst burst = std::move(next->second);
        m_bursts.erase(next);
        lock.unlock();
        Decide(folder, burst);
        lock.lock();
    }
}

void DeletionHold::Decide(const wxString& folder, const Burst& burst) {
    if (burst.last + m_quiet > burst.first + m_longest) {
        VEQLOG(Debug) << "Deletions kept coming in folder " << folder << " for "
                      << std::chrono::duration_cast<std::chrono::seconds>(m_longest).count()
                      << " s; deciding on the " << burst.deletions.size() << " seen so far";
    }
    // The folder is looked at once the removal is over: a folder that went as
    // a whole, or was replaced or unmounted, deleted no file by itself.
    size_t kept = 0;
    for (const HeldDeletion& deletion : burst.deletions) {
        if (!SameFolder(folder, deletion.identity)) {
            ++kept;
            continue;
        }
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (m_stop) return;
        }
        m_receiver(deletion);
    }
    if (kept) {
        VEQLOG(Debug) << "Kept the jobs of " << kept << " files deleted from folder " << folder
                      << " as the folder went, was replaced or unmounted";
    }
}
