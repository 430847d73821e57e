/*
 * Runs one thread that fetches, in window order, the pieces of the jobs queued behind the worker's
 * current one, so that Take can hand over bytes already fetched. Window rebuilds the slot list
 * under m_lock, keeping the slots of events still present and dropping the others. Run first
 * resolves each new slot's request outside the lock, then fetches it piece by piece, with
 * m_piecesHeld capping the pieces held across all slots. Take marks the front slot taken, waits on
 * m_landed for a call under way, and returns its pieces only for an equal request.
 */
#include "DownloadAhead.h"

#include <algorithm>

namespace {

// Only job, event type, server and origin are compared; other fields of the event do not matter.
bool SameEvent(const DROPWELL::stScanEvent& a, const DROPWELL::stScanEvent& b) {
    return a.jobId == b.jobId && a.eventType == b.eventType && a.serverName == b.serverName &&
           a.fromServerEvent == b.fromServerEvent;
}

}  // namespace

bool DownloadAhead::Request::operator==(const Request& other) const {
    return connection == other.connection && mailbox == other.mailbox && password == other.password &&
           jobId == other.jobId && attributes == other.attributes && size == other.size &&
           finishTime == other.finishTime;
}

DownloadAhead::DownloadAhead(Resolve resolve, Fetch fetch)
    : m_resolve(std::move(resolve)), m_fetch(std::move(fetch)), m_thread(&DownloadAhead::Run, this) {}

DownloadAhead::~DownloadAhead() {
    Stop();
}

void DownloadAhead::Stop() {
    std::vector<SlotPtr> dropped;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stop = true;
        m_work.notify_all();
        m_landed.notify_all();
    }
    if (m_thread.joinable()) m_thread.join();
    std::lock_guard<std::mutex> lock(m_lock);
    // The connections they hold are let go outside the lock.
    dropped.swap(m_window);
    m_piecesHeld = 0;
}

void DownloadAhead::Window(const std::vector<DROPWELL::stScanEvent>& events) {
    // For example, 10 events give a window of 5 (1 + kJobsAhead), and 2 events give 2.
    const size_t count = std::min(events.size(), 1 + kJobsAhead);
    std::vector<SlotPtr> window, dropped;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_stop) return;
        std::vector<SlotPtr> old;
        old.swap(m_window);
        bool added = false;
        for (size_t i = 0; i < count; ++i) {
            // A slot of an event that is still in the window keeps what it has.
            const auto kept = std::find_if(old.begin(), old.end(), [&](const SlotPtr& slot) {
                return slot && SameEvent(slot->event, events[i]);
            });
            if (kept != old.end()) {
                window.push_back(std::move(*kept));
            } else {
                auto slot = std::make_shared<Slot>();
                slot->event = events[i];
                window.push_back(std::move(slot));
                added = true;
            }
        }
        for (SlotPtr& slot : old) {
            if (!slot) continue;
            // A taken slot's pieces were already subtracted by Take, so only an untaken slot's
            // pieces come off the count.
            if (!slot->taken) m_piecesHeld -= slot->fetched.pieces.size();
            dropped.push_back(std::move(slot));
        }
        m_window = window;
        // The thread is woken only when a new slot needs resolving or a drop may have freed room
        // under the cap.
        if (added || !dropped.empty()) m_work.notify_one();
    }
}

std::optional<DownloadAhead::Fetched> DownloadAhead::Take(const Request& request) {
    std::unique_lock<std::mutex> lock(m_lock);
    if (m_window.empty() || m_window.front()->taken) return std::nullopt;
    const SlotPtr slot = m_window.front();
    // Taken now, so that nothing more is fetched for it; a call under way for it ends first.
    slot->taken = true;
    // Stop also ends this wait, and the slot is then returned as nothing.
    m_landed.wait(lock, [&] { return !slot->inFlight || m_stop; });
    m_piecesHeld -= slot->fetched.pieces.size();
    Fetched fetched = std::move(slot->fetched);
    slot->fetched = Fetched{};
    m_work.notify_one();
    // Pieces fetched for a different request are discarded. An empty result with no failure means
    // nothing was fetched ahead, so the worker fetches the job itself.
    if (m_stop || !slot->request || !(*slot->request == request) ||
        (fetched.pieces.empty() && fetched.failure == 0)) {
        return std::nullopt;
    }
    return fetched;
}

DownloadAhead::SlotPtr DownloadAhead::NextLocked() const {
    for (const SlotPtr& slot : m_window) {
        if (slot->taken || slot->ended || (slot->resolved && !slot->request)) continue;
        // In order: a later job waits while an earlier one is not fetched ahead.
        if (slot->resolved && m_piecesHeld >= kPiecesHeld) return nullptr;
        return slot;
    }
    return nullptr;
}

void DownloadAhead::LandLocked(Slot& slot, int rc, std::unique_ptr<char[]>&& piece, int size) {
    if (rc != 0) {
        slot.fetched.failure = rc;
        slot.ended = true;
        return;
    }
    if (size < 0 || size > kPieceSize) {
        // The worker's own call for it then judges.
        slot.ended = true;
        return;
    }
    slot.fetched.pieces.push_back(Piece{std::move(piece), static_cast<size_t>(size)});
    ++m_piecesHeld;
    // A full piece of 1048576 bytes continues, while a short one ends the job. kPiecesPerJob stops
    // it after 4 pieces (4 MiB).
    slot.fetched.complete = size < kPieceSize;
    slot.ended = slot.fetched.complete || slot.fetched.pieces.size() >= kPiecesPerJob;
}

void DownloadAhead::Run() {
    std::unique_lock<std::mutex> lock(m_lock);
    while (!m_stop) {
        SlotPtr slot = NextLocked();
        if (!slot) {
            m_work.wait(lock);
            continue;
        }
        if (!slot->resolved) {
            const DROPWELL::stScanEvent event = slot->event;
            lock.unlock();
            std::optional<Request> request = m_resolve(event);
            lock.lock();
            slot->resolved = true;
            slot->request = std::move(request);
            continue;
        }
        std::optional<Request> request = slot->request;
        // With 2 pieces already fetched, the offset is 2097152.
        const int offset = static_cast<int>(slot->fetched.pieces.size()) * kPieceSize;
        slot->inFlight = true;
        lock.unlock();
        std::unique_ptr<char[]> piece(new char[kPieceSize]);
        int size = kPieceSize;
        const int rc = m_fetch(*request, offset, piece.get(), size);
        lock.lock();
        slot->inFlight = false;
        // A slot taken meanwhile gets this piece too; one dropped from the window lets it go.
        if (std::find(m_window.begin(), m_window.end(), slot) != m_window.end()) {
            LandLocked(*slot, rc, std::move(piece), size);
        }
        m_landed.notify_all();
        // The connection may be held by nothing else now: it is let go outside the lock.
        lock.unlock();
        request.reset();
        slot.reset();
        lock.lock();
    }
}
