// The data of queued jobs fetched ahead of the worker: what the worker takes is
// exactly what its own calls would have given, in queue order, within the
// bounds, and no call is made twice.
#include "DownloadAhead.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr int kPiece = DownloadAhead::kPieceSize;

DROPWELL::stScanEvent Added(int jobId) {
    DROPWELL::stScanEvent event;
    event.jobId = jobId;
    event.serverName = "127.0.0.1";
    return event;
}

DownloadAhead::Request RequestOf(int jobId, const std::string& password = "") {
    DownloadAhead::Request request;
    request.mailbox = "Scans";
    request.password = password;
    request.jobId = jobId;
    request.attributes = {{"N_DEST", "1"}};
    return request;
}

// A controller of jobs in memory: each job's size, or the piece at which its
// call fails; every call is logged, and a job's calls or its resolving can be
// held at a gate.
class FakeController {
public:
    void AddJob(int jobId, size_t size, int failAtPiece = -1, int error = 0) {
        m_jobs[jobId] = {size, failAtPiece, error};
    }
    // Holds the job's calls (or, with resolving, the working out of its transfer) until Open.
    void Gate(int jobId, bool resolving = false) {
        std::lock_guard<std::mutex> lock(m_lock);
        (resolving ? m_resolveGated : m_fetchGated).insert(jobId);
    }
    void Open(int jobId) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_fetchGated.erase(jobId);
        m_resolveGated.erase(jobId);
        m_changed.notify_all();
    }
    void NotAhead(int jobId) { m_notAhead.insert(jobId); }

    std::optional<DownloadAhead::Request> Resolve(const DROPWELL::stScanEvent& event) {
        Pass(event.jobId, m_resolving, m_resolveGated);
        if (m_notAhead.count(event.jobId)) return std::nullopt;
        return RequestOf(event.jobId);
    }

    int Fetch(const DownloadAhead::Request& request, int offset, char* buffer, int& size) {
        Pass(request.jobId, m_fetching, m_fetchGated);
        const Job& job = m_jobs.at(request.jobId);
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_calls.emplace_back(request.jobId, offset);
            m_changed.notify_all();
        }
        if (job.failAtPiece == offset / kPiece) return job.error;
        const size_t left = job.size > static_cast<size_t>(offset) ? job.size - static_cast<size_t>(offset) : 0;
        size = static_cast<int>(std::min<size_t>(left, static_cast<size_t>(size)));
        for (int i = 0; i < size; ++i) buffer[i] = ByteAt(request.jobId, static_cast<size_t>(offset) + i);
        return 0;
    }

    static char ByteAt(int jobId, size_t at) { return static_cast<char>((at * 31 + static_cast<size_t>(jobId)) % 251); }

    std::vector<std::pair<int, int>> Calls() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_calls;
    }
    size_t CallsOf(int jobId) {
        size_t n = 0;
        for (const auto& call : Calls()) n += call.first == jobId;
        return n;
    }
    // Whether a call for jobId is held at its gate (or its resolving, with resolving).
    bool Waiting(int jobId, bool resolving = false) {
        std::lock_guard<std::mutex> lock(m_lock);
        return (resolving ? m_resolving : m_fetching).count(jobId) > 0;
    }

private:
    struct Job {
        size_t size = 0;
        int failAtPiece = -1;
        int error = 0;
    };
    // Waits at the gate of jobId while it is closed, noted in waiting.
    void Pass(int jobId, std::multiset<int>& waiting, const std::set<int>& gated) {
        std::unique_lock<std::mutex> lock(m_lock);
        const auto at = waiting.insert(jobId);
        m_changed.wait(lock, [&] { return gated.count(jobId) == 0; });
        waiting.erase(at);
    }

    std::map<int, Job> m_jobs;
    std::set<int> m_notAhead;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::set<int> m_fetchGated, m_resolveGated;
    std::multiset<int> m_resolving, m_fetching;
    std::vector<std::pair<int, int>> m_calls;  // job, offset
};

class DownloadAheadTest : public ::testing::Test {
protected:
    DownloadAhead& Ahead() {
        if (!m_ahead) {
            m_ahead = std::make_unique<DownloadAhead>(
                [this](const DROPWELL::stScanEvent& event) { return controller.Resolve(event); },
                [this](const DownloadAhead::Request& request, int offset, char* buffer, int& size) {
                    return controller.Fetch(request, offset, buffer, size);
                });
        }
        return *m_ahead;
    }
    bool CallsReach(int jobId, size_t count) {
        return veqtest::WaitFor([&] { return controller.CallsOf(jobId) >= count; });
    }

    FakeController controller;
    std::unique_ptr<DownloadAhead> m_ahead;
};

TEST_F(DownloadAheadTest, TheWorkerTakesTheBytesAndOutcomeItsOwnCallsWouldHaveHad) {
    struct Case {
        const char* what;
        size_t size;
        int failAtPiece;
        size_t calls;                  // made ahead
        std::vector<size_t> pieces;    // sizes taken
        bool complete;
        int failure;
    };
    const size_t full = static_cast<size_t>(kPiece);
    const std::vector<Case> cases = {
        {"an empty job", 0, -1, 1, {0}, true, 0},
        {"a short job", 1000, -1, 1, {1000}, true, 0},
        {"a job of exactly one piece ends with an empty one", full, -1, 2, {full, 0}, true, 0},
        {"a job of two and a half pieces", 2 * full + full / 2, -1, 3, {full, full, full / 2}, true, 0},
        {"of a larger job the first pieces only", 9 * full, -1, DownloadAhead::kPiecesPerJob,
         std::vector<size_t>(DownloadAhead::kPiecesPerJob, full), false, 0},
        {"a failed first call", 3 * full, 0, 1, {}, false, -11},
        {"a call failed after a piece", 3 * full, 1, 2, {full}, false, -11},
    };
    int jobId = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        controller.AddJob(++jobId, c.size, c.failAtPiece, -11);
        Ahead().Window({Added(jobId)});
        ASSERT_TRUE(CallsReach(jobId, c.calls));
        const auto fetched = Ahead().Take(RequestOf(jobId));
        ASSERT_TRUE(fetched.has_value());
        EXPECT_EQ(controller.CallsOf(jobId), c.calls);
        EXPECT_EQ(fetched->complete, c.complete);
        EXPECT_EQ(fetched->failure, c.failure);
        ASSERT_EQ(fetched->pieces.size(), c.pieces.size());
        for (size_t p = 0; p < c.pieces.size(); ++p) {
            ASSERT_EQ(fetched->pieces[p].size, c.pieces[p]);
            for (size_t i = 0; i < c.pieces[p]; i += 4093) {
                ASSERT_EQ(fetched->pieces[p].data()[i], FakeController::ByteAt(jobId, p * full + i)) << p << " " << i;
            }
        }
        // Taken once: a second transfer of the same event (a page) makes its own calls.
        EXPECT_FALSE(Ahead().Take(RequestOf(jobId)).has_value());
    }
}

TEST_F(DownloadAheadTest, JobsAreFetchedInQueueOrderAndOnlyAsFarAheadAsTheWindowGoes) {
    std::vector<DROPWELL::stScanEvent> queue;
    for (int id = 1; id <= 8; ++id) {
        controller.AddJob(id, 1000);
        queue.push_back(Added(id));
    }
    Ahead().Window(queue);
    const int last = 1 + static_cast<int>(DownloadAhead::kJobsAhead);
    ASSERT_TRUE(CallsReach(last, 1));
    EXPECT_FALSE(veqtest::WaitFor([&] { return controller.CallsOf(last + 1) > 0; }, std::chrono::milliseconds(300)))
        << "fetched further ahead than the window";
    // The worker comes to each job in turn; each is fetched once, in order.
    for (size_t at = 0; at < queue.size(); ++at) {
        Ahead().Window(std::vector<DROPWELL::stScanEvent>(queue.begin() + static_cast<long>(at), queue.end()));
        ASSERT_TRUE(CallsReach(queue[at].jobId, 1));
        EXPECT_TRUE(Ahead().Take(RequestOf(queue[at].jobId)).has_value()) << queue[at].jobId;
    }
    std::vector<std::pair<int, int>> expected;
    for (int id = 1; id <= 8; ++id) expected.emplace_back(id, 0);
    EXPECT_EQ(controller.Calls(), expected);
}

TEST_F(DownloadAheadTest, OnlyTheVeryTransferTakesTheBytesAndWhatLeftTheWindowIsDropped) {
    for (int id : {1, 2, 3}) controller.AddJob(id, 1000);
    controller.NotAhead(3);
    Ahead().Window({Added(1), Added(2), Added(3)});
    ASSERT_TRUE(CallsReach(2, 1));
    // Another password (the mapping changed meanwhile): the worker fetches itself.
    EXPECT_FALSE(Ahead().Take(RequestOf(1, "changed")).has_value());
    EXPECT_FALSE(Ahead().Take(RequestOf(1)).has_value()) << "taken once, whatever it found";
    // Job 2 left the window (the worker skipped it): its bytes go to no later job.
    Ahead().Window({Added(3)});
    EXPECT_FALSE(Ahead().Take(RequestOf(2)).has_value());
    // A job that is not to be fetched ahead is not.
    EXPECT_FALSE(Ahead().Take(RequestOf(3)).has_value());
    EXPECT_EQ(controller.CallsOf(3), 0u);
}

TEST_F(DownloadAheadTest, TheWorkerWaitsForTheCallUnderWayForItsJobAndNoCallIsMadeTwice) {
    controller.AddJob(1, 1000);
    controller.AddJob(2, 1000);
    // The call for job 1 is under way when the worker comes to it: it gets its bytes.
    controller.Gate(1);
    Ahead().Window({Added(1), Added(2)});
    ASSERT_TRUE(veqtest::WaitFor([&] { return controller.Waiting(1); }));
    std::optional<DownloadAhead::Fetched> taken;
    std::thread worker([&] { taken = Ahead().Take(RequestOf(1)); });
    controller.Open(1);
    worker.join();
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->pieces.size(), 1u);
    EXPECT_EQ(controller.CallsOf(1), 1u);

    // Job 3 is being worked out when the worker comes to it: the worker finds
    // nothing and fetches it itself, so it is not fetched ahead as well.
    controller.AddJob(3, 1000);
    controller.Gate(3, true);
    Ahead().Window({Added(3)});
    ASSERT_TRUE(veqtest::WaitFor([&] { return controller.Waiting(3, true); }));
    EXPECT_FALSE(Ahead().Take(RequestOf(3)).has_value());
    controller.Open(3);
    EXPECT_FALSE(veqtest::WaitFor([&] { return controller.CallsOf(3) > 0; }, std::chrono::milliseconds(500)))
        << "a job the worker fetches itself is not fetched ahead as well";
}

TEST_F(DownloadAheadTest, NoMorePiecesAreHeldThanTheBoundWhateverTheJobs) {
    const size_t jobs = 1 + DownloadAhead::kJobsAhead;
    std::vector<DROPWELL::stScanEvent> queue;
    for (size_t id = 1; id <= jobs; ++id) {
        controller.AddJob(static_cast<int>(id), DownloadAhead::kPiecesPerJob * kPiece + 1);
        queue.push_back(Added(static_cast<int>(id)));
    }
    ASSERT_GT(jobs * DownloadAhead::kPiecesPerJob, DownloadAhead::kPiecesHeld);
    const int full = static_cast<int>(DownloadAhead::kPiecesHeld / DownloadAhead::kPiecesPerJob);
    controller.Gate(full + 1);
    Ahead().Window(queue);
    ASSERT_TRUE(CallsReach(full, DownloadAhead::kPiecesPerJob));
    // The bound holds the next job back until the worker takes one.
    EXPECT_FALSE(veqtest::WaitFor([&] { return controller.Waiting(full + 1); }, std::chrono::milliseconds(500)))
        << "a call made beyond the bound";
    ASSERT_TRUE(Ahead().Take(RequestOf(1)).has_value());
    EXPECT_TRUE(veqtest::WaitFor([&] { return controller.Waiting(full + 1); })) << "fetching goes on once a job is taken";
    controller.Open(full + 1);
}

TEST_F(DownloadAheadTest, StopEndsTheThreadAndNothingIsTakenAfterIt) {
    controller.AddJob(1, 1000);
    controller.Gate(1);
    Ahead().Window({Added(1)});
    ASSERT_TRUE(veqtest::WaitFor([&] { return controller.Waiting(1); }));
    std::thread stopper([&] { Ahead().Stop(); });
    controller.Open(1);
    stopper.join();
    EXPECT_FALSE(Ahead().Take(RequestOf(1)).has_value());
    Ahead().Window({Added(1)});
    EXPECT_FALSE(Ahead().Take(RequestOf(1)).has_value());
}

}  // namespace
