#include "DeletionHold.h"

#include "DropwellFileNames.h"
#include "Logger.h"

#include <dirent.h>

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

// Whether folder is outer or lies inside it.
bool Within(const wxString& folder, const wxString& outer) {
    return folder == outer || folder.StartsWith(outer + "/");
}

// Whether one of the folders lies inside the other, or both are the same.
bool Related(const wxString& a, const wxString& b) { return Within(a, b) || Within(b, a); }

}  // namespace

DeletionHold::DeletionHold(std::chrono::milliseconds quiet, size_t mostHeld) : m_quiet(quiet), m_mostHeld(mostHeld) {}

DeletionHold::~DeletionHold() { Stop(); }

void DeletionHold::Start(Receiver receiver, Dropped dropped, WatcherBehind behind) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_thread.joinable()) return;
    m_receiver = std::move(receiver);
    m_dropped = std::move(dropped);
    m_behind = std::move(behind);
    m_stop = false;
    m_thread = std::thread(&DeletionHold::Run, this);
}

size_t DeletionHold::Stop() {
    std::thread thread;
    size_t dropped = 0;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stop = true;
        for (const auto& [folder, burst] : m_bursts) dropped += burst.count;
        m_bursts.clear();
        thread = std::move(m_thread);
    }
    m_wake.notify_all();
    if (thread.joinable()) thread.join();
    return dropped;
}

bool DeletionHold::Hold(const wxString& folder, const wxString& fileName, const FileIdentity& identity) {
    bool kept = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_stop || !m_thread.joinable()) return false;
        const auto now = std::chrono::steady_clock::now();
        m_lastDeletion[folder] = ++m_deletionsSeen;
        Burst& burst = m_bursts[folder];
        if (burst.count == 0) {
            for (const auto& [held, other] : m_bursts) {
                if (Related(held, folder)) burst.related = std::max(burst.related, other.related);
            }
            // A removal listed the folder before its first deletion, and that
            // deletion is seen a moment after it happened: in a folder made
            // again and filled just now, a file placed just before may be what
            // keeps it from going.
            burst.firstPlacement = m_placements + 1;
            ForgetOldPlacements(now);
            for (const auto& [went, at] : m_wentLately) burst.madeAgain = burst.madeAgain || Within(folder, went);
            const auto lately = m_placedLately.find(folder);
            if (lately != m_placedLately.end()) {
                for (const Placement& placement : lately->second) burst.placed[placement.name] = placement.placed;
            }
        }
        // A file placed after this one went in after the removal's listing too.
        const auto deletedPlacement = burst.placed.find(fileName);
        if (deletedPlacement != burst.placed.end()) {
            burst.newestDeletedPlacement = std::max(burst.newestDeletedPlacement, deletedPlacement->second.number);
        } else {
            burst.deletedOlderFiles = true;
        }
        // A removal under way anywhere in this part of the tree keeps it all
        // waiting, for the quiet of the whole removal.
        for (auto& [held, other] : m_bursts) {
            if (!Related(held, folder)) continue;
            other.last = now;
            ++other.related;
        }
        ++burst.count;
        kept = burst.deletions.size() < m_mostHeld;
        if (kept) burst.deletions.push_back({folder, fileName, identity});
    }
    m_wake.notify_all();
    return kept;
}

void DeletionHold::Placed(const wxString& folder, const wxString& fileName) {
    // Looked at before the lock: the disk may be slow.
    PlacedHere placement{0, EntryIdentity(folder + "/" + fileName)};
    std::lock_guard<std::mutex> lock(m_lock);
    const auto now = std::chrono::steady_clock::now();
    ForgetOldPlacements(now);
    placement.number = ++m_placements;
    std::deque<Placement>& lately = m_placedLately[folder];
    if (lately.size() >= m_mostHeld) lately.pop_front();
    lately.push_back({fileName, placement, now});
    const auto burst = m_bursts.find(folder);
    if (burst == m_bursts.end()) return;
    std::map<wxString, PlacedHere>& placed = burst->second.placed;
    if (placed.size() < m_mostHeld || placed.count(fileName)) placed[fileName] = placement;
}

std::chrono::milliseconds DeletionHold::Lately() const { return DeletionRule::kMadeAgainWindow; }

void DeletionHold::ForgetOldPlacements(std::chrono::steady_clock::time_point now) {
    for (auto folder = m_placedLately.begin(); folder != m_placedLately.end();) {
        std::deque<Placement>& lately = folder->second;
        while (!lately.empty() && now - lately.front().at > Lately()) lately.pop_front();
        folder = lately.empty() ? m_placedLately.erase(folder) : std::next(folder);
    }
    for (auto went = m_wentLately.begin(); went != m_wentLately.end();) {
        went = now - went->second > Lately() ? m_wentLately.erase(went) : std::next(went);
    }
}

std::vector<HeldDeletion> DeletionHold::DropIn(const wxString& folder) {
    std::vector<HeldDeletion> dropped;
    std::lock_guard<std::mutex> lock(m_lock);
    const auto now = std::chrono::steady_clock::now();
    ForgetOldPlacements(now);
    if (m_wentLately.size() < m_mostHeld || m_wentLately.count(folder)) m_wentLately[folder] = now;
    for (auto burst = m_bursts.begin(); burst != m_bursts.end();) {
        if (Within(burst->first, folder)) {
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

std::uint64_t DeletionHold::Mark() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_deletionsSeen;
}

bool DeletionHold::DeletedSince(const wxString& folder, std::uint64_t mark) {
    std::lock_guard<std::mutex> lock(m_lock);
    for (const auto& [seenIn, last] : m_lastDeletion) {
        if (last > mark && Related(seenIn, folder)) return true;
    }
    return false;
}

std::chrono::milliseconds DeletionHold::QuietFor(size_t count) const {
    using namespace DeletionRule;
    return m_quiet * static_cast<long>(1 + std::min(count / kDeletionsPerQuietStep, kMostQuietSteps - 1));
}

bool DeletionHold::SameFolder(const wxString& folder, const FileIdentity& identity) {
    const std::optional<FileIdentity> now = FolderIdentity(folder);
    return now && now->Matches(identity);
}

std::chrono::steady_clock::time_point DeletionHold::Due(const Burst& burst) const {
    return std::max(burst.last + QuietFor(burst.related), burst.notBefore);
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
        if (!WatcherCaughtUp(lock, folder)) continue;
        const auto caughtUp = m_bursts.find(folder);
        const Burst burst = std::move(caughtUp->second);
        m_bursts.erase(caughtUp);
        if (burst.behindSince) {
            VEQLOG(Debug) << "The watcher caught up after "
                          << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                                   *burst.behindSince)
                                 .count()
                          << " ms; the deletions held in folder " << folder << " are decided";
        }
        lock.unlock();
        Decide(folder, burst);
        lock.lock();
    }
}

bool DeletionHold::WatcherCaughtUp(std::unique_lock<std::mutex>& lock, const wxString& folder) {
    if (!m_behind) return true;
    // Asked without the lock: a loss of changes the watcher reads meanwhile
    // drops the burst (DropIn) and must not wait for this thread.
    lock.unlock();
    const bool behind = m_behind(folder);
    lock.lock();
    const auto burst = m_bursts.find(folder);
    const auto now = std::chrono::steady_clock::now();
    // Dropped, stopped, or a deletion since put it off: looked at afresh.
    if (m_stop || burst == m_bursts.end() || now < Due(burst->second)) return false;
    if (!behind) return true;
    // Waiting is safe (nothing is decided meanwhile), and lasts while the
    // watcher stays behind: as long as changes come faster than it reads them.
    if (!burst->second.behindSince) {
        burst->second.behindSince = now;
        VEQLOG(Debug) << "The deletions held in folder " << folder
                      << " wait: the watcher has yet to read the changes queued before their quiet ended";
    }
    burst->second.notBefore = now + DeletionRule::kWatcherBehindRecheck;
    return false;
}

bool DeletionHold::StillPlaced(const wxString& path, const PlacedHere& placed) {
    const std::optional<FileIdentity> now = EntryIdentity(path);
    return now && placed.identity && now->Matches(*placed.identity);
}

bool DeletionHold::OnlyPlacedLeft(const wxString& folder, const Burst& burst) {
    const std::map<wxString, PlacedHere>& placed = burst.placed;
    if (placed.empty()) return false;
    DIR* dir = ::opendir(folder.fn_str());
    if (!dir) return false;
    bool any = false, onlyPlaced = true;
    while (const dirent* entry = ::readdir(dir)) {
        const wxString name(entry->d_name, *wxConvFileName);
        if (name == "." || name == "..") continue;
        any = true;
        // A part file is a placement under way.
        if (DropwellFileNames::IsPartFileName(name)) continue;
        const auto placement = placed.find(name);
        const bool placedSince =
            placement != placed.end() &&
            (placement->second.number >= burst.firstPlacement ||
             (burst.madeAgain && !burst.deletedOlderFiles &&
              placement->second.number > burst.newestDeletedPlacement));
        if (!placedSince || !StillPlaced(folder + "/" + name, placement->second)) {
            onlyPlaced = false;
            break;
        }
    }
    ::closedir(dir);
    return any && onlyPlaced;
}

void DeletionHold::Decide(const wxString& folder, const Burst& burst) {
    const bool tooMany = burst.count > burst.deletions.size();
    // The folder is looked at once the removal is over: a folder that went as
    // a whole, or was replaced or unmounted, deleted no file by itself; one
    // that holds only what the service placed meanwhile was a removal that
    // failed (rm -rf ends "Directory not empty").
    if (tooMany || OnlyPlacedLeft(folder, burst)) {
        VEQLOG(Debug) << "Kept the jobs of " << burst.count << " files deleted from folder " << folder
                      << (tooMany ? " as too many went at once to judge each"
                                  : " as only files the service placed meanwhile are left: a removal that failed");
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (m_stop) return;
        }
        if (m_dropped) m_dropped(folder, burst.deletions);
        return;
    }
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
