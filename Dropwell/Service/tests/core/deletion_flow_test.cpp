// The way of a user's deletion between the watcher, the hold, the downloads
// and the mappings: a deletion the hold does not keep, or that a folder's
// going, lost changes or a dropped burst ends, deletes no job and counts as
// decided; a decided one is queued or, when too many wait, its file comes back;
// one about to be sent is decided again and waits for a connection; a
// placement waits while deletions are held in its folder.
#include "DeletionFlow.h"

#include "DeletionRule.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Outcome = DeletionFlow::Outcome;

wxString W(const std::string& text) { return wxString::FromUTF8(text); }

// What the flow asked of the core, and what the core answers.
struct Core {
    std::vector<wxString> listedAgain;      // folders whose mailboxes were listed again
    std::vector<PendingDeletion> queued;
    bool queueTakes = true;
    std::optional<DeletedJob> decided;      // what every decision gives
    bool connected = true;
    Outcome sendGives = Outcome::Sent;
    int sends = 0;
    std::map<wxString, wxString> mappings;  // mailbox -> folder
    std::vector<std::pair<wxString, BackOff::Clock::time_point>> listedAt;  // mailbox, when

    DeletionFlow::Calls Calls() {
        DeletionFlow::Calls calls;
        calls.listAgain = [this](const wxString& folder) { listedAgain.push_back(folder); };
        calls.decide = [this](const HeldDeletion&) { return decided; };
        calls.queue = [this](const PendingDeletion& pending) {
            if (queueTakes) queued.push_back(pending);
            return queueTakes;
        };
        calls.connected = [this](const wxString&) { return connected; };
        calls.send = [this](const HeldDeletion&, const DeletedJob&) {
            ++sends;
            return sendGives;
        };
        calls.mappedFolder = [this](const wxString&, const wxString& mailbox) -> std::optional<wxString> {
            const auto found = mappings.find(mailbox);
            if (found == mappings.end()) return std::nullopt;
            return found->second;
        };
        calls.listAt = [this](const wxString&, const wxString& mailbox, BackOff::Clock::time_point at) {
            listedAt.emplace_back(mailbox, at);
        };
        return calls;
    }
};

class DeletionFlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::mkdir(folder.utf8_str(), 0755);
        ::mkdir(pages.utf8_str(), 0755);
        ::mkdir(other.utf8_str(), 0755);
        // Nothing is decided by the hold's own thread while a case runs.
        hold = std::make_unique<DeletionHold>(std::chrono::milliseconds(std::chrono::hours(1)));
        hold->Start([](const HeldDeletion&) {}, [](const wxString&, const std::vector<HeldDeletion>&) {});
        flow = std::make_unique<DeletionFlow>(*hold, placed, core.Calls());
    }

    // A file placed for job in folder, recorded, then deleted by the user and
    // seen by the flow; the deletion as the hold keeps it.
    HeldDeletion PlacedAndDeleted(const wxString& in, const std::string& name, const PlacedJob& job = kJob) {
        const wxString path = in + "/" + W(name);
        veqtest::WriteFile(std::string(path.utf8_str()), "scan");
        placed.Note(path, job);
        ::unlink(path.utf8_str());
        const FileIdentity identity = *FolderIdentity(in);
        flow->Seen(in, W(name), identity);
        return HeldDeletion{in, W(name), identity};
    }
    bool Pending(const HeldDeletion& held) const { return placed.DeletionPending(held.folder + "/" + held.fileName); }
    bool Queued(const HeldDeletion& held) const { return placed.DeletionQueuedFor(held.folder + "/" + held.fileName); }
    bool Recorded(const HeldDeletion& held) const { return placed.JobOf(held.folder + "/" + held.fileName).has_value(); }

    static DeletedJob Found(const PlacedJob& job) {
        DeletedJob found;
        found.serverName = job.server;
        found.mailboxId = job.mailbox;
        found.jobId = job.jobId;
        found.details.size = job.size;
        found.details.pages = job.pages;
        found.details.finishTime = job.finishTime;
        found.details.fileName = "Job";
        found.details.format = "PDF";
        return found;
    }

    static inline const PlacedJob kJob{"127.0.0.1", "Scans", 10, 1282, 1, 1700000000};
    veqtest::TempDir box;
    const wxString folder = W(box / "Scans");
    const wxString pages = W(box / "Scans/Photos");
    const wxString other = W(box / "Other");
    PlacedFiles placed;
    Core core;
    std::unique_ptr<DeletionHold> hold;
    std::unique_ptr<DeletionFlow> flow;
};

TEST_F(DeletionFlowTest, ADeletionSeenIsHeldAndPendingUntilDecided) {
    const HeldDeletion held = PlacedAndDeleted(folder, "Job.PDF");
    EXPECT_TRUE(hold->Holding(folder));
    EXPECT_TRUE(Pending(held));
    EXPECT_TRUE(core.listedAgain.empty());
}

TEST_F(DeletionFlowTest, ADeletionTheHoldDoesNotKeepIsDecidedAtOnce) {
    // A stopped hold keeps nothing: the job stays and may be fetched again.
    hold->Stop();
    const HeldDeletion held = PlacedAndDeleted(folder, "Job.PDF");
    EXPECT_FALSE(Pending(held));
    EXPECT_TRUE(Recorded(held));
}

TEST_F(DeletionFlowTest, DeletionsEndedWithoutADecisionKeepTheirJobs) {
    // Each way a held burst ends undecided: the folder went (its mailboxes
    // wait for it, no listing), its changes went unseen (listed again), the
    // burst was dropped (listed again).
    const struct {
        const char* what;
        std::function<void(DeletionFlow&, const wxString&, const std::vector<HeldDeletion>&)> end;
        bool listedAgain;
    } cases[] = {
        {"folder gone", [](DeletionFlow& f, const wxString& in, const auto&) { f.FolderGone(in); }, false},
        {"changes lost", [](DeletionFlow& f, const wxString& in, const auto&) { f.ChangesLost(in); }, true},
        {"burst dropped",
         [&](DeletionFlow& f, const wxString& in, const std::vector<HeldDeletion>& held) {
             // As the hold hands on a burst it dropped: taken out of the hold first.
             hold->DropIn(in);
             f.Kept(in, held);
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        core.listedAgain.clear();
        const std::vector<HeldDeletion> held = {PlacedAndDeleted(folder, "A.PDF"), PlacedAndDeleted(folder, "B.PDF"),
                                                PlacedAndDeleted(pages, "Photos_1.JPG")};
        c.end(*flow, folder, held);
        for (const HeldDeletion& deletion : held) {
            EXPECT_FALSE(Pending(deletion)) << deletion.fileName;
            EXPECT_TRUE(Recorded(deletion)) << deletion.fileName;
        }
        EXPECT_FALSE(hold->Holding(folder));
        EXPECT_EQ(core.listedAgain, c.listedAgain ? std::vector<wxString>{folder} : std::vector<wxString>{});
        EXPECT_TRUE(core.queued.empty());
    }
}

TEST_F(DeletionFlowTest, ADecidedDeletionIsQueuedOrItsFileComesBack) {
    const struct {
        const char* what;
        bool decided;
        bool queueTakes;
        bool queued;       // waits for its controller, and stays pending meanwhile
        bool listedAgain;  // its file comes back
    } cases[] = {
        {"no job of the service's", false, true, false, false},
        {"a job, queued", true, true, true, false},
        {"a job, too many waiting", true, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        core.listedAgain.clear();
        core.queued.clear();
        core.queueTakes = c.queueTakes;
        core.decided = c.decided ? std::optional<DeletedJob>(Found(kJob)) : std::nullopt;
        const HeldDeletion held = PlacedAndDeleted(folder, "Job.PDF");
        hold->DropIn(folder);  // as the hold hands it on
        flow->Decide(held);
        EXPECT_EQ(Queued(held), c.queued);
        EXPECT_EQ(Pending(held), c.queued);
        EXPECT_EQ(core.queued.size(), c.queued ? 1u : 0u);
        if (c.queued) EXPECT_EQ(core.queued.front().job.jobId, kJob.jobId);
        EXPECT_EQ(core.listedAgain, c.listedAgain ? std::vector<wxString>{folder} : std::vector<wxString>{});
    }
}

TEST_F(DeletionFlowTest, ADeletionIsSentOnlyWhenStillDecidedForTheSameScanOverAConnection) {
    PlacedJob otherScan = kJob;
    otherScan.finishTime += 60;
    const struct {
        const char* what;
        std::optional<PlacedJob> decidedNow;  // what the decision gives when it is sent
        bool connected;
        Outcome sendGives;
        Outcome expected;
        bool sentOver;     // the controller was asked
        bool recordKept;   // the job's record stays (else what is left is the user's)
    } cases[] = {
        {"no longer decided", std::nullopt, true, Outcome::Sent, Outcome::Kept, false, true},
        {"another scan of the job now", otherScan, true, Outcome::Sent, Outcome::Kept, false, true},
        {"no connection", kJob, false, Outcome::Sent, Outcome::NoConnection, false, true},
        {"sent", kJob, true, Outcome::Sent, Outcome::Sent, true, false},
        {"undone with the connection in hand", kJob, true, Outcome::Kept, Outcome::Kept, true, true},
        {"the controller failed", kJob, true, Outcome::Failed, Outcome::Failed, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        core.sends = 0;
        core.connected = c.connected;
        core.sendGives = c.sendGives;
        const HeldDeletion held = PlacedAndDeleted(folder, "Job.PDF");
        core.decided = c.decidedNow ? std::optional<DeletedJob>(Found(*c.decidedNow)) : std::nullopt;
        EXPECT_EQ(flow->Send(PendingDeletion{held, Found(kJob)}), c.expected);
        EXPECT_EQ(core.sends, c.sentOver ? 1 : 0);
        EXPECT_EQ(Recorded(held), c.recordKept);
        hold->DropIn(folder);
    }
}

TEST_F(DeletionFlowTest, AnEndedDeletionIsDecidedAndOneNotSentBringsItsFileBack) {
    for (const bool sent : {true, false}) {
        SCOPED_TRACE(sent ? "sent" : "not sent");
        core.listedAgain.clear();
        core.decided = Found(kJob);
        const HeldDeletion held = PlacedAndDeleted(folder, "Job.PDF");
        hold->DropIn(folder);
        flow->Decide(held);
        ASSERT_TRUE(Queued(held));
        flow->Ended(PendingDeletion{held, Found(kJob)}, sent);
        EXPECT_FALSE(Queued(held));
        EXPECT_FALSE(Pending(held));
        EXPECT_EQ(core.listedAgain, sent ? std::vector<wxString>{} : std::vector<wxString>{folder});
    }
}

TEST_F(DeletionFlowTest, APlacementWaitsForDeletionsHeldOrSeenInItsFolderSinceItBegan) {
    const struct {
        const char* what;
        wxString deletedIn;   // empty: no deletion
        bool beforeMark;      // the deletion was seen before the download began
        bool stillHeld;
        bool waits;
    } cases[] = {
        {"no deletion", wxString(), false, false, false},
        {"held in the folder", folder, false, true, true},
        {"held in a page folder below", pages, false, true, true},
        {"held in another folder", other, false, true, false},
        {"seen in the folder during the download, dropped since", folder, false, false, true},
        {"seen and dropped before the download began", folder, true, false, false},
        {"seen elsewhere during the download", other, false, false, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::uint64_t mark = hold->Mark();
        if (!c.deletedIn.empty()) {
            PlacedAndDeleted(c.deletedIn, "F" + std::to_string(++n) + ".PDF");
            if (c.beforeMark) mark = hold->Mark();
            if (!c.stillHeld) hold->DropIn(c.deletedIn);
        }
        EXPECT_EQ(flow->PlacementWaits(folder + "/", kJob.jobId, mark), c.waits);
        hold->DropIn(c.deletedIn.empty() ? folder : c.deletedIn);
    }
}

TEST_F(DeletionFlowTest, AJobAboutToBeFetchedWaitsForItsFolderAndIsAskedForAgainLater) {
    const struct {
        const char* what;
        bool mapped;
        bool held;
        bool waits;
    } cases[] = {
        {"not mapped, deletions held", false, true, false},
        {"mapped, nothing held", true, false, false},
        {"mapped, deletions held", true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        core.mappings.clear();
        core.listedAt.clear();
        if (c.mapped) core.mappings["Scans"] = folder + "/";
        if (c.held) PlacedAndDeleted(folder, "Job.PDF");
        const auto before = BackOff::Clock::now();
        EXPECT_EQ(flow->JobWaits("127.0.0.1", "Scans", kJob.jobId), c.waits);
        ASSERT_EQ(core.listedAt.size(), c.waits ? 1u : 0u);
        if (c.waits) {
            EXPECT_EQ(core.listedAt.front().first, "Scans");
            EXPECT_GE(core.listedAt.front().second, before + DeletionRule::kWaitForHeldDeletions);
        }
        hold->DropIn(folder);
    }
}

}  // namespace
