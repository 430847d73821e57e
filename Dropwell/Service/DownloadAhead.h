// The data of the next few queued jobs, fetched on a thread of its own while
// the queue's worker writes and places the job before them: the worker then
// takes the bytes instead of waiting for the controller. Only the transfer is
// done ahead. Whether a job is placed, where and under which name is decided
// by the worker alone, for each job in queue order and with every check of a
// job not fetched ahead; a job's bytes are taken only by a transfer asking for
// the very same thing (connection, mailbox, password, job, attributes, scan).
// What is not taken (the worker skipped the job, or it left the window) is
// dropped. The calls made ahead are the worker's own calls made earlier: a
// failed one is handed to the worker as its failure, not made again.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ServiceRecords.h"

class ServerConnection;

class DownloadAhead {
public:
    // One transfer: the connection its bytes come from and what it asks for.
    struct Request {
        std::shared_ptr<ServerConnection> connection;
        std::string mailbox, password;
        int jobId = 0;
        std::vector<std::pair<std::string, std::string>> attributes;
        std::int64_t size = -1, finishTime = -1;  // the scan as the job list gave it
        bool operator==(const Request& other) const;
    };
    // What was fetched ahead: the pieces in order, as the controller gave
    // them. complete: the last piece was short, the job ends with it.
    // failure: the call for the piece after them failed with this error.
    // One piece as it came (its buffer is not cleared first: it is written over).
    struct Piece {
        std::unique_ptr<char[]> bytes;
        size_t size = 0;
        const char* data() const { return bytes.get(); }
    };
    struct Fetched {
        std::vector<Piece> pieces;
        bool complete = false;
        int failure = 0;
    };
    // Fetches the piece at offset into buffer; size: its room, then what came.
    // 0 or the SDK's error.
    using Fetch = std::function<int(const Request&, int offset, char* buffer, int& size)>;
    // The transfer a queued event will make, when it may be fetched ahead.
    using Resolve = std::function<std::optional<Request>(const DROPWELL::stScanEvent&)>;

    static constexpr int kPieceSize = 1 << 20;
    // The event the worker handles and the ones behind it that are fetched ahead.
    static constexpr size_t kJobsAhead = 4;
    // Of a larger job, the first pieces only: the worker fetches the rest.
    static constexpr size_t kPiecesPerJob = 4;
    // The most pieces held at once, whatever the jobs.
    static constexpr size_t kPiecesHeld = 8;

    DownloadAhead(Resolve resolve, Fetch fetch);
    ~DownloadAhead();  // stops
    DownloadAhead(const DownloadAhead&) = delete;
    DownloadAhead& operator=(const DownloadAhead&) = delete;

    // The worker's window: the event it handles now and those queued after
    // it, in order; only the first 1 + kJobsAhead count. What left the window
    // is dropped.
    void Window(const std::vector<DROPWELL::stScanEvent>& events);
    // The bytes fetched ahead for the event the worker handles (the first of
    // its window), when they were fetched for the very transfer request asks
    // for; nothing otherwise. A call under way for it ends first, and nothing
    // more is fetched for that event: a second transfer of it (the pages of a
    // page folder) finds nothing.
    std::optional<Fetched> Take(const Request& request);
    // Ends the thread after the call under way (which the service's stop
    // ends by aborting the connections); Take finds nothing afterwards.
    void Stop();

private:
    struct Slot {
        DROPWELL::stScanEvent event;
        bool resolved = false;
        std::optional<Request> request;
        Fetched fetched;
        bool ended = false;     // complete, failed, or stopped short: nothing more is fetched
        bool taken = false;
        bool inFlight = false;  // a call for it is under way
    };
    using SlotPtr = std::shared_ptr<Slot>;

    void Run();
    // The slot to work on next, in window order; null when none (under m_lock).
    SlotPtr NextLocked() const;
    // Adds the outcome of one call to slot (under m_lock).
    void LandLocked(Slot& slot, int rc, std::unique_ptr<char[]>&& piece, int size);

    const Resolve m_resolve;
    const Fetch m_fetch;
    std::mutex m_lock;
    std::condition_variable m_work;    // the thread waits here for work
    std::condition_variable m_landed;  // a Take waits here for a call under way
    std::vector<SlotPtr> m_window;     // under m_lock
    size_t m_piecesHeld = 0;           // under m_lock
    bool m_stop = false;               // under m_lock
    std::thread m_thread;
};
