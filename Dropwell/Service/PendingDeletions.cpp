/*
 * Queues deletions by controller and sends them from one worker thread per controller, with
 * retries. Add files a deletion into the lane keyed by its job's serverName and starts that lane's
 * thread when the lane is new. Run, on that thread, takes the earliest-added deletion that is due
 * and calls Send with the lock released. It then removes the deletion and reports it through
 * Ended, or moves its due time later. ConnectionBack makes a lane's deletions due now, and Stop
 * drops everything waiting and joins the threads. Add refuses everything until Start has run.
 */
#include "PendingDeletions.h"

#include <algorithm>

PendingDeletions::PendingDeletions(size_t mostPending, Clock::duration firstRetry, Clock::duration lastRetry)
    : m_mostPending(mostPending), m_firstRetry(firstRetry), m_lastRetry(lastRetry) {}

PendingDeletions::~PendingDeletions() { Stop(); }

void PendingDeletions::Start(Send send, Ended ended) {
    std::lock_guard<std::mutex> lock(m_lock);
    // A second Start keeps the first callbacks; Start after Stop takes new ones, since Stop clears
    // m_started.
    if (m_started) return;
    m_send = std::move(send);
    m_ended = std::move(ended);
    m_started = true;
    m_stop = false;
}

bool PendingDeletions::Add(const PendingDeletion& deletion) {
    std::lock_guard<std::mutex> lock(m_lock);
    // m_size counts every lane's deletions, those being sent included, so the cap is over all
    // controllers: with mostPending 100 and 100 held, the 101st is refused.
    if (!m_started || m_stop || m_size >= m_mostPending) return false;
    std::unique_ptr<Lane>& lane = m_lanes[deletion.job.serverName];
    if (!lane) {
        lane = std::make_unique<Lane>();
        // The new thread looks its lane up under m_lock, which is held here, so it only runs once
        // the lane is in the map.
        lane->thread = std::thread(&PendingDeletions::Run, this, deletion.job.serverName);
    }
    // ++m_added gives rising keys, so the map iterates in the order deletions were handed on; a
    // due of now makes a new deletion eligible at once.
    lane->waiting.emplace(++m_added, Waiting{deletion, BackOff(m_firstRetry, m_lastRetry), Clock::now()});
    ++m_size;
    m_wake.notify_all();
    return true;
}

void PendingDeletions::ConnectionBack(const wxString& server) {
    std::lock_guard<std::mutex> lock(m_lock);
    const auto lane = m_lanes.find(server);
    if (lane == m_lanes.end()) return;
    const auto now = Clock::now();
    // min only pulls due times forward; a deletion already due keeps its earlier time.
    for (auto& [order, waiting] : lane->second->waiting) waiting.due = std::min(waiting.due, now);
    m_wake.notify_all();
}

size_t PendingDeletions::Stop() {
    std::vector<std::thread> threads;
    size_t dropped = 0;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stop = true;
        for (auto& [server, lane] : m_lanes) {
            dropped += lane->waiting.size();
            lane->waiting.clear();
            // Threads are moved out so they are joined after the lock is released, since a thread
            // returning from its send needs m_lock.
            if (lane->thread.joinable()) threads.push_back(std::move(lane->thread));
        }
        m_size = 0;
    }
    m_wake.notify_all();
    // Lanes are cleared only after every thread is joined, because each Run holds a reference to
    // its Lane.
    for (std::thread& thread : threads) thread.join();
    std::lock_guard<std::mutex> lock(m_lock);
    m_lanes.clear();
    m_started = false;
    return dropped;
}

size_t PendingDeletions::Size() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_size;
}

std::map<std::uint64_t, PendingDeletions::Waiting>::iterator PendingDeletions::NextDue(Lane& lane,
                                                                                     Clock::time_point now,
                                                                                     Clock::time_point& next) {
    next = Clock::time_point::max();
    for (auto waiting = lane.waiting.begin(); waiting != lane.waiting.end(); ++waiting) {
        // The first due deletion in key order wins, so a later one can go while an earlier one
        // still rests.
        if (waiting->second.due <= now) return waiting;
        next = std::min(next, waiting->second.due);
    }
    return lane.waiting.end();
}

void PendingDeletions::Run(const wxString& server) {
    std::unique_lock<std::mutex> lock(m_lock);
    Lane& lane = *m_lanes.at(server);
    while (!m_stop) {
        Clock::time_point next;
        const auto due = NextDue(lane, Clock::now(), next);
        if (due == lane.waiting.end()) {
            if (next == Clock::time_point::max()) {
                // With nothing due and no deadline, only Add, ConnectionBack or Stop wakes it.
                m_wake.wait(lock);
            } else {
                m_wake.wait_until(lock, next);
            }
            continue;
        }
        const std::uint64_t order = due->first;
        // Copied because the entry can be erased while the lock is off.
        const PendingDeletion deletion = due->second.deletion;
        lock.unlock();
        const Outcome outcome = m_send(deletion);
        lock.lock();
        // The iterator from NextDue is not used again; the entry is found anew by its order key.
        const auto tried = lane.waiting.find(order);
        if (tried == lane.waiting.end()) continue;  // dropped by the stop meanwhile
        Waiting& waiting = tried->second;
        const auto now = Clock::now();
        switch (outcome) {
        case Outcome::Sent:
        case Outcome::Kept:
            lane.waiting.erase(tried);
            --m_size;
            lock.unlock();
            // Told outside the lock so Ended may call back into this object.
            m_ended(deletion, outcome == Outcome::Sent);
            lock.lock();
            break;
        case Outcome::NoConnection:
            // NoConnection leaves the back-off untouched; the deletion waits for ConnectionBack or
            // the longest retry.
            waiting.due = now + m_lastRetry;
            break;
        case Outcome::Failed:
            waiting.rest.Failed(now);
            // max keeps the due time from falling before now.
            waiting.due = std::max(now, waiting.rest.Until());
            break;
        }
    }
}
