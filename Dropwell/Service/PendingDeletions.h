// The user's deletions that were decided and wait to be sent to their
// controllers. The hold's thread only decides and hands each on here, so that
// no burst waits for a connection a transfer holds; here each controller has a
// thread of its own that sends that controller's deletions one at a time, in
// the order handed on, each waiting for its connection itself.
//
// A deletion stays while it cannot be sent: without a connection it waits for
// one (ConnectionBack, or the longest retry wait as a net); after a failed
// call it rests, longer after each failure (DeletionRule::kFirstDeletionRetry
// doubling up to DeletionRule::kLongestDeletionRetry). It ends
// once sent, or once the send finds that it must not be sent any more (the
// file is back, the folder is another, the job is no longer that scan). Each
// end is told once; what is still waiting at Stop is dropped untold, as is
// nothing of it kept across a restart.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "BackOff.h"
#include "DeletionHold.h"
#include "DeletionMatch.h"
#include "DeletionRule.h"

struct PendingDeletion {
    HeldDeletion held;
    DeletedJob job;
};

class PendingDeletions {
public:
    using Clock = BackOff::Clock;
    enum class Outcome {
        Sent,          // the controller took it
        Kept,          // must not be sent any more: the job stays
        NoConnection,  // waits for a connection to its controller
        Failed,        // the call failed: tried again after a rest
    };
    // Tries one deletion; on the thread of its controller.
    using Send = std::function<Outcome(const PendingDeletion&)>;
    // A deletion ended (sent or kept).
    using Ended = std::function<void(const PendingDeletion&, bool sent)>;

    explicit PendingDeletions(size_t mostPending = DeletionRule::kMostPendingDeletions,
                              Clock::duration firstRetry = DeletionRule::kFirstDeletionRetry,
                              Clock::duration lastRetry = DeletionRule::kLongestDeletionRetry);
    ~PendingDeletions();  // stops
    PendingDeletions(const PendingDeletions&) = delete;
    PendingDeletions& operator=(const PendingDeletions&) = delete;

    void Start(Send send, Ended ended);
    // False when it is not kept (full, or stopped): it will never be sent.
    bool Add(const PendingDeletion& deletion);
    // A connection to server was made: its deletions are tried now.
    void ConnectionBack(const wxString& server);
    // Ends the threads once their try under way returns; returns how many
    // deletions were dropped.
    size_t Stop();
    size_t Size();

private:
    struct Waiting {
        PendingDeletion deletion;
        BackOff rest;
        Clock::time_point due;
    };
    struct Lane {
        std::map<std::uint64_t, Waiting> waiting;  // by the order handed on
        std::thread thread;
    };
    void Run(const wxString& server);
    // The first deletion of lane due at now, or the time the next one is due.
    std::map<std::uint64_t, Waiting>::iterator NextDue(Lane& lane, Clock::time_point now, Clock::time_point& next);

    const size_t m_mostPending;
    const Clock::duration m_firstRetry, m_lastRetry;
    Send m_send;
    Ended m_ended;
    std::mutex m_lock;  // guards what follows; never held while a deletion is tried or told
    std::condition_variable m_wake;
    std::map<wxString, std::unique_ptr<Lane>> m_lanes;  // by controller (NameIP)
    std::uint64_t m_added = 0;
    size_t m_size = 0;  // waiting and under way
    bool m_started = false;
    bool m_stop = false;
};
