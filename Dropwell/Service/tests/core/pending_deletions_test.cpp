// The decided deletions waiting for their controllers: each controller's are
// sent in order on a thread of their own, so that one whose connection is
// busy holds up no other; one without a connection waits for it, one whose
// call failed rests longer each time; each end is told once, nothing after
// Stop, and no more are kept than the bound.
#include "PendingDeletions.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Outcome = PendingDeletions::Outcome;
using Clock = PendingDeletions::Clock;

PendingDeletion Deletion(const std::string& server, int jobId) {
    PendingDeletion deletion;
    deletion.held.folder = "/mapped";
    deletion.held.fileName = wxString::Format("Job%d.PDF", jobId);
    deletion.job.serverName = wxString::FromUTF8(server);
    deletion.job.mailboxId = "Scans";
    deletion.job.jobId = jobId;
    return deletion;
}

// A controller stand-in: answers each try with the next outcome scripted for
// the job (Sent once the script is used up), and records the tries.
class Controllers {
public:
    void Script(int jobId, std::vector<Outcome> outcomes) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_script[jobId] = std::move(outcomes);
    }
    // Tries of jobId wait here until Release.
    void Block(int jobId) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_blocked = jobId;
    }
    void Release() {
        std::lock_guard<std::mutex> lock(m_lock);
        m_blocked = 0;
        m_changed.notify_all();
    }
    Outcome Send(const PendingDeletion& deletion) {
        std::unique_lock<std::mutex> lock(m_lock);
        const int id = deletion.job.jobId;
        tries.push_back({id, Clock::now()});
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_blocked != id; });
        auto& script = m_script[id];
        if (script.empty()) return Outcome::Sent;
        const Outcome outcome = script.front();
        script.erase(script.begin());
        return outcome;
    }
    void Ended(const PendingDeletion& deletion, bool sent) {
        std::lock_guard<std::mutex> lock(m_lock);
        ended.push_back({deletion.job.jobId, sent});
        m_changed.notify_all();
    }
    template <typename Predicate>
    bool WaitUntil(Predicate done, std::chrono::seconds limit = 20s) {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, limit, done);
    }
    size_t TriesOf(int jobId) {
        size_t count = 0;
        for (const auto& [id, at] : tries) count += id == jobId;
        return count;
    }

    std::vector<std::pair<int, Clock::time_point>> tries;  // under m_lock
    std::vector<std::pair<int, bool>> ended;               // under m_lock

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::map<int, std::vector<Outcome>> m_script;
    int m_blocked = 0;
};

class PendingDeletionsTest : public ::testing::Test {
protected:
    void Start(size_t most = DeletionRule::kMostPendingDeletions, Clock::duration first = 50ms,
               Clock::duration last = 1h) {
        pending = std::make_unique<PendingDeletions>(most, first, last);
        pending->Start([this](const PendingDeletion& d) { return controllers.Send(d); },
                       [this](const PendingDeletion& d, bool sent) { controllers.Ended(d, sent); });
    }
    void TearDown() override {
        controllers.Release();
        if (pending) pending->Stop();
    }
    Controllers controllers;
    std::unique_ptr<PendingDeletions> pending;
};

TEST_F(PendingDeletionsTest, EachEndsOnceSentOrKeptInTheOrderHandedOn) {
    Start();
    controllers.Script(2, {Outcome::Kept});
    for (int id : {1, 2, 3}) ASSERT_TRUE(pending->Add(Deletion("A", id)));
    ASSERT_TRUE(controllers.WaitUntil([&] { return controllers.ended.size() == 3; }));
    EXPECT_EQ(controllers.ended, (std::vector<std::pair<int, bool>>{{1, true}, {2, false}, {3, true}}));
    EXPECT_EQ(pending->Size(), 0u);
}

TEST_F(PendingDeletionsTest, AFailedCallRestsLongerEachTimeBeforeItIsTriedAgain) {
    // Guard: the rest after a failure, doubling.
    Start(DeletionRule::kMostPendingDeletions, 200ms);
    controllers.Script(1, {Outcome::Failed, Outcome::Failed});
    ASSERT_TRUE(pending->Add(Deletion("A", 1)));
    ASSERT_TRUE(controllers.WaitUntil([&] { return controllers.ended.size() == 1; }));
    ASSERT_EQ(controllers.tries.size(), 3u);
    EXPECT_GE(controllers.tries[1].second - controllers.tries[0].second, 200ms);
    EXPECT_GE(controllers.tries[2].second - controllers.tries[1].second, 400ms);
    EXPECT_EQ(controllers.ended, (std::vector<std::pair<int, bool>>{{1, true}}));
}

TEST_F(PendingDeletionsTest, OneWithoutAConnectionWaitsForItsControllerAndNoOtherDoes) {
    // Guard: a deletion without a connection is tried again when its
    // controller's connection is back, not before its net (an hour here).
    Start();
    controllers.Script(1, {Outcome::NoConnection});
    ASSERT_TRUE(pending->Add(Deletion("A", 1)));
    ASSERT_TRUE(controllers.WaitUntil([&] { return controllers.tries.size() == 1; }));
    // Another controller's connection back, and a later deletion of A's own
    // sent: A's first was not tried meanwhile.
    pending->ConnectionBack("B");
    ASSERT_TRUE(pending->Add(Deletion("A", 2)));
    ASSERT_TRUE(controllers.WaitUntil([&] { return controllers.ended.size() == 1; }));
    EXPECT_EQ(controllers.TriesOf(1), 1u);
    pending->ConnectionBack("A");
    ASSERT_TRUE(controllers.WaitUntil([&] { return controllers.ended.size() == 2; }));
    EXPECT_EQ(controllers.ended, (std::vector<std::pair<int, bool>>{{2, true}, {1, true}}));
}

TEST_F(PendingDeletionsTest, AControllerWhoseConnectionIsBusyHoldsUpNoOther) {
    // Guard: a thread for each controller.
    Start();
    controllers.Block(1);
    ASSERT_TRUE(pending->Add(Deletion("A", 1)));
    ASSERT_TRUE(controllers.WaitUntil([&] { return controllers.tries.size() == 1; }));
    ASSERT_TRUE(pending->Add(Deletion("B", 2)));
    ASSERT_TRUE(controllers.WaitUntil([&] { return controllers.ended.size() == 1; }));
    EXPECT_EQ(controllers.ended, (std::vector<std::pair<int, bool>>{{2, true}}));
    controllers.Release();
    ASSERT_TRUE(controllers.WaitUntil([&] { return controllers.ended.size() == 2; }));
}

TEST_F(PendingDeletionsTest, NoMoreAreKeptThanTheBoundAndNoneAfterStop) {
    // Guard: the bound counts the one under way too.
    Start(2);
    controllers.Block(1);
    ASSERT_TRUE(pending->Add(Deletion("A", 1)));
    ASSERT_TRUE(controllers.WaitUntil([&] { return controllers.tries.size() == 1; }));
    EXPECT_TRUE(pending->Add(Deletion("A", 2)));
    EXPECT_FALSE(pending->Add(Deletion("A", 3)));
    EXPECT_EQ(pending->Size(), 2u);
    // The stop waits for the try under way, tells nothing of it, and drops the rest.
    std::thread release([&] {
        // Once the stop has dropped what waited, the try under way returns.
        while (pending->Size() != 0) std::this_thread::yield();
        controllers.Release();
    });
    EXPECT_EQ(pending->Stop(), 2u);
    release.join();
    EXPECT_TRUE(controllers.ended.empty());
    EXPECT_FALSE(pending->Add(Deletion("A", 4)));
}

}  // namespace
