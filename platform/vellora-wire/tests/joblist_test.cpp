// Pages of a job listing: what the controller writes fits one frame and comes
// back whole; a page that would make a listing repeat, skip back or stall is
// refused, whatever its counts say.
#include "vellora_wire/JobList.h"

#include <gtest/gtest.h>

namespace {

// Each test job has two names and two values, size 1000 + id and 2 pages; nameLength sets the
// length of the first value, which is how the tests make entries large.
vwire::ListedJob Job(int32_t id, size_t nameLength = 8) {
    return vwire::ListedJob{id, 1000 + id, 2, {"FILENAME", "N_PAGES"}, {std::string(nameLength, 'n'), "2"}};
}

// Returns only the page fields of a reply body, the form ReadJobPage takes; writing is expected to
// succeed.
std::string PageBody(const std::vector<vwire::ListedJob>& entries, bool more, size_t budget, size_t& written) {
    vwire::Writer w(vwire::Kind::Reply, 0, 0);
    EXPECT_TRUE(vwire::WriteJobPage(w, entries, more, budget, written));
    return std::string(w.BodyData(), w.BodySize());
}

TEST(JobPage, EntriesComeBackAsWrittenWithTheirMoreFlag) {
    for (bool more : {false, true}) {
        size_t written = 0;
        // With kJobPageBudget all three entries fit, so the flag read back must equal the one
        // passed in.
        std::string body = PageBody({Job(3), Job(7), Job(9)}, more, vwire::kJobPageBudget, written);
        EXPECT_EQ(written, 3u);
        vwire::Reader in(body);
        vwire::JobPage page;
        ASSERT_TRUE(vwire::ReadJobPage(in, vwire::kListFromStart, page));
        EXPECT_EQ(page.more, more);
        ASSERT_EQ(page.entries.size(), 3u);
        EXPECT_EQ(page.entries[1].id, 7);
        EXPECT_EQ(page.entries[1].size, 1007);
        EXPECT_EQ(page.entries[1].pages, 2);
        EXPECT_EQ(page.entries[1].values, (std::vector<std::string>{"nnnnnnnn", "2"}));
    }
    // written starts at 1 to show that WriteJobPage resets it.
    size_t written = 1;
    std::string empty = PageBody({}, false, vwire::kJobPageBudget, written);
    EXPECT_EQ(written, 0u);
    vwire::Reader in(empty);
    vwire::JobPage page;
    // A cursor of 5 with no entries is accepted because the page neither lists ids nor announces
    // more.
    EXPECT_TRUE(vwire::ReadJobPage(in, 5, page)) << "an empty mailbox is one empty last page";
    EXPECT_TRUE(page.entries.empty());
}

TEST(JobPage, APageStopsAtItsBudgetAndSaysMoreFollow) {
    std::vector<vwire::ListedJob> jobs;
    // Each entry has a 200-byte value: EntrySize gives 16 + 27 + 213 = 256 bytes, so 78 entries
    // fit in 20000 − 8 and the other 922 are left out.
    for (int id = 1; id <= 1000; ++id) jobs.push_back(Job(id, 200));
    const size_t budget = 20000;
    size_t written = 0;
    std::string body = PageBody(jobs, false, budget, written);
    EXPECT_GT(written, 10u);
    EXPECT_LT(written, jobs.size());
    // Holds only as long as EntrySize matches the bytes the Writer really produces.
    EXPECT_LE(body.size(), budget);
    vwire::Reader in(body);
    vwire::JobPage page;
    ASSERT_TRUE(vwire::ReadJobPage(in, 0, page));
    EXPECT_TRUE(page.more) << "entries left out are announced";
    EXPECT_EQ(page.entries.size(), written);
    // Ids start at 1 and are consecutive, so the last id read equals the count written.
    EXPECT_EQ(page.entries.back().id, static_cast<int32_t>(written));

    // A lone entry larger than a page cannot be sent, nor skipped.
    vwire::Writer w(vwire::Kind::Reply, 0, 0);
    // Job(1, budget) has a value of budget bytes, so even alone it cannot fit.
    EXPECT_FALSE(vwire::WriteJobPage(w, {Job(1, budget)}, false, budget, written));
    EXPECT_EQ(w.BodySize(), 0u);
}

// Builds page bodies by hand, as a hostile controller would.
struct Raw {
    // Fields go straight through the Writer, so pages that WriteJobPage would never produce can be
    // built.
    vwire::Writer w{vwire::Kind::Reply, 0, 0};
    Raw& U32(uint32_t v) { w.U32(v); return *this; }
    Raw& Entry(int32_t id, std::vector<std::string> names = {}, std::vector<std::string> values = {}) {
        // Size and pages are fixed at 1; only the id and the lists vary between cases.
        w.I32(id).I64(1).I32(1).StrList(names).StrList(values);
        return *this;
    }
    std::string Body() const { return std::string(w.BodyData(), w.BodySize()); }
};

TEST(JobPage, PagesThatBreakTheListingsOrderOrBoundsAreRefused) {
    struct Case {
        const char* name;
        int64_t after;
        std::string body;
    };
    // Each case breaks one rule ReadJobPage checks: order against the cursor, the more flag, list
    // counts, or the body's exact length.
    const Case cases[] = {
        {"an id repeated within the page", vwire::kListFromStart, Raw().U32(2).Entry(4).Entry(4).U32(0).Body()},
        {"ids descending", vwire::kListFromStart, Raw().U32(2).Entry(9).Entry(4).U32(0).Body()},
        {"an id not above the cursor", 10, Raw().U32(1).Entry(10).U32(0).Body()},
        {"more announced without entries", 10, Raw().U32(0).U32(1).Body()},
        {"a more flag that is not 0 or 1", vwire::kListFromStart, Raw().U32(1).Entry(1).U32(7).Body()},
        {"names and values of different counts", vwire::kListFromStart,
         Raw().U32(1).Entry(1, {"A", "B"}, {"a"}).U32(0).Body()},
        {"a count of four billion with one entry", vwire::kListFromStart,
         Raw().U32(0xffffffffu).Entry(1).U32(0).Body()},
        {"a count beyond the entries", vwire::kListFromStart, Raw().U32(3).Entry(1).Entry(2).Body()},
        {"no more flag", vwire::kListFromStart, Raw().U32(1).Entry(1).Body()},
        {"bytes left over", vwire::kListFromStart, Raw().U32(1).Entry(1).U32(0).U32(0).Body()},
    };
    for (const auto& c : cases) {
        vwire::Reader in(c.body);
        vwire::JobPage page;
        EXPECT_FALSE(vwire::ReadJobPage(in, c.after, page)) << c.name;
    }
}

}  // namespace
