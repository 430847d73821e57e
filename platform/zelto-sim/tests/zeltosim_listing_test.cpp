// The controller's side of paged listings: each page follows the cursor the
// request names, whatever was added or deleted since the page before, and a
// listing counts as one call however many pages it takes.
#include "ZeltoSim.h"
#include "vellora.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RawClient.h"
#include "vellora_wire/JobList.h"

namespace {

// Each test gets a fresh simulator built from Fixture, started on a free loopback port (0 asks for
// one, Port() reports it), and a raw client that is already connected and logged in; the
// constructor uses EXPECT because a constructor cannot ASSERT.
class ListingTest : public ::testing::Test {
protected:
    // Ten jobs with ids 1 to 10: ids divisible by 4 (4 and 8) go to "Other", and the other eight
    // go to the first mailbox. With jobListPage 3 the tests see pages of three entries.
    static Json::Value Fixture() {
        Json::Value f;
        f["jobListPage"] = 3;
        Json::Value box, other;
        box["name"] = "";
        other["name"] = "Other";
        for (int id = 1; id <= 10; ++id) {
            Json::Value job;
            job["id"] = id;
            job["name"] = "Job" + std::to_string(id);
            (id % 4 == 0 ? other : box)["jobs"].append(job);
        }
        f["mailboxes"].append(box);
        f["mailboxes"].append(other);
        return f;
    }
    ListingTest() : sim(Fixture()) {
        sim.Start("127.0.0.1", 0);
        EXPECT_TRUE(client.Connect(sim.Port()));
        EXPECT_TRUE(client.Login());
    }
    // One page of the default mailbox's list: its result and page.
    int Page(int64_t after, vwire::JobPage& page) {
        // m_id is pre-incremented, so the first request carries 2 and each later request a new id.
        vwire::Writer request(vwire::Kind::Request, vwire::kOpJobListMailbox, ++m_id);
        request.Str("").Str("").I64(after);
        vwire::FrameHeader header;
        std::string body;
        // A failed send or receive is reported without reading anything.
        if (!client.Send(request) || !client.Receive(header, body)) return VELLORA_CONNECTION_FAILED;
        vwire::Reader in(body);
        // The reply starts with a result code, and a page follows it only when the code is OK.
        int result = in.I32();
        if (result != VELLORA_OK) return result;
        // ReadJobPage is given the cursor the request used; a body it cannot read becomes
        // VELLORA_PROTOCOL_ERROR.
        return vwire::ReadJobPage(in, after, page) ? VELLORA_OK : VELLORA_PROTOCOL_ERROR;
    }
    static std::vector<int> Ids(const vwire::JobPage& page) {
        std::vector<int> ids;
        for (const auto& e : page.entries) ids.push_back(e.id);
        return ids;
    }

    zeltosim::Simulator sim;
    zeltosimtest::RawClient client;
    uint32_t m_id = 1;
};

// Trace: the first page is 1, 2, 3. Job 2 (already listed) and job 6 (not yet listed) are deleted,
// and 11 is added. After 3 the next page is 5, 7, 9, because 4 is in Other and 6 is gone. After 9
// it is 10, 11, with no more.
TEST_F(ListingTest, PagesFollowTheCursorThroughChangesMadeBetweenThem) {
    vwire::JobPage page;
    ASSERT_EQ(Page(vwire::kListFromStart, page), VELLORA_OK);
    EXPECT_EQ(Ids(page), (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(page.more);

    // Between pages: a job already listed and one not yet listed go, one comes.
    ASSERT_TRUE(sim.DeleteJob(2));
    ASSERT_TRUE(sim.DeleteJob(6));
    zeltosim::JobOptions added;
    added.id = 11;
    sim.AddJob(added);

    ASSERT_EQ(Page(3, page), VELLORA_OK);
    EXPECT_EQ(Ids(page), (std::vector<int>{5, 7, 9})) << "other mailboxes' jobs are not listed";
    EXPECT_TRUE(page.more);
    ASSERT_EQ(Page(9, page), VELLORA_OK);
    EXPECT_EQ(Ids(page), (std::vector<int>{10, 11}));
    EXPECT_FALSE(page.more);

    // The first page opens the listing's one recorded call, and the two later pages add none.
    EXPECT_EQ(sim.Calls("SCAN_getJobListInMailbox").size(), 1u) << "later pages are part of the first page's call";
}

// The injection is set after the first page, so the page after 3 still succeeds. The next listing
// from the start takes the failure and uses it up, which is why the listing after that succeeds.
TEST_F(ListingTest, AnInjectedResultAnswersTheListingsFirstPageOnly) {
    vwire::JobPage page;
    ASSERT_EQ(Page(vwire::kListFromStart, page), VELLORA_OK);
    sim.InjectResult("SCAN_getJobListInMailbox", VELLORA_GENERAL_FAILURE);
    ASSERT_EQ(Page(3, page), VELLORA_OK) << "a later page does not take the injection";
    EXPECT_EQ(Page(vwire::kListFromStart, page), VELLORA_GENERAL_FAILURE);
    ASSERT_EQ(Page(vwire::kListFromStart, page), VELLORA_OK);
}

// Cursors below every id, including one below INT32_MIN, start at the beginning. Cursors at or
// past the last id give an empty final page. INT64_MAX gives an empty page and not a restart, so
// the cursor is not cut down to 32 bits, where it would read as -1.
TEST_F(ListingTest, CursorsAtTheEdgesAnswerWithinTheList) {
    struct Case {
        int64_t after;
        std::vector<int> ids;
        bool more;
    };
    const Case cases[] = {
        {int64_t(INT32_MIN) - 5, {1, 2, 3}, true},
        {-1, {1, 2, 3}, true},
        {9, {10}, false},
        {int64_t(INT32_MAX), {}, false},
        {INT64_MAX, {}, false},
    };
    for (const auto& c : cases) {
        vwire::JobPage page;
        ASSERT_EQ(Page(c.after, page), VELLORA_OK) << c.after;
        EXPECT_EQ(Ids(page), c.ids) << c.after;
        EXPECT_EQ(page.more, c.more) << c.after;
    }
}

}  // namespace
