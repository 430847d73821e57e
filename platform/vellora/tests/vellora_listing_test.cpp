// Listings of any size: the library asks page after page and hands out one
// whole list, as one call; a controller whose pages go on for ever, repeat,
// or trickle makes the call fail within its limits, never grow without bound.
#include "ClientTestSupport.h"

#include "vellora_wire/JobList.h"
#include "vellora_wire/Net.h"
#include "vellora_wire/Ops.h"

#include <sys/socket.h>

#include <cstring>
#include <functional>

using namespace clienttest;

namespace {

// jobs numbered from 1, every fifth in another mailbox; padding: bytes of an
// extra listed attribute of each job.
Json::Value PagedFixture(int jobs, int pageEntries, size_t padding = 0) {
    Json::Value f = SmallFixture();
    f["mailboxes"][0]["jobs"] = Json::Value(Json::arrayValue);
    if (pageEntries > 0) f["jobListPage"] = pageEntries;
    f["engineBoxes"]["enabled"] = true;
    Json::Value op;
    op["name"] = "operator";
    op["password"] = "op";
    f["engineBoxes"]["users"].append(op);
    for (int b = 1; b <= 6; ++b) {
        Json::Value box;
        box["name"] = "Box" + std::to_string(b);
        box["engineUser"] = "operator";
        f["mailboxes"].append(box);
    }
    for (int id = 1; id <= jobs; ++id) {
        Json::Value job;
        job["id"] = id;
        job["name"] = "Job" + std::to_string(id);
        job["width"] = 32;
        job["height"] = 32;
        if (padding) job["attributes"]["PADDING"] = std::string(padding, 'p');
        // Every fifth job lies in another mailbox, between the listed ones.
        if (id % 5 == 0) f["mailboxes"][1]["jobs"].append(job);
        else f["mailboxes"][0]["jobs"].append(job);
    }
    return f;
}

std::vector<int> Ids(const ScanJobList* list) {
    std::vector<int> ids;
    for (int i = 0; i < list->count; ++i) ids.push_back(list->entries[i].jobId);
    return ids;
}

TEST(Listing, ManyPagesMakeOneWholeListInOneCall) {
    ControllerOnPort controller(PagedFixture(50, 4));
    VelloraServerHandle* h = nullptr;
    ASSERT_EQ(Connect(&h), VELLORA_OK);
    VelloraScanSession s{};
    ASSERT_EQ(SCAN_openSession(h, &s, 0), VELLORA_OK);

    ScanJobList* list = nullptr;
    ASSERT_EQ(SCAN_getJobListInMailbox(&s, "", "", &list, 0), VELLORA_OK);
    std::vector<int> expected;
    for (int id = 1; id <= 50; ++id)
        if (id % 5 != 0) expected.push_back(id);
    EXPECT_EQ(Ids(list), expected);
    EXPECT_EQ(AttributeOf(list->entries[39], "FILENAME"), "Job49");
    SCAN_freeScanJobList(list, 0);
    EXPECT_EQ(controller.sim.Calls("SCAN_getJobListInMailbox").size(), 1u);

    ASSERT_EQ(SCAN_getJobListInEngineBox(&s, "operator", "op", 0, "Accounting", "1234", &list, 0),
              VELLORA_ITEM_NOT_FOUND);
    ASSERT_EQ(SCAN_getBoxListInEngineBox(&s, "operator", "op", nullptr, &list, 0), VELLORA_OK);
    ASSERT_EQ(list->count, 6) << "box lists are paged the same way";
    EXPECT_EQ(AttributeOf(list->entries[5], "BOX_NAME"), "Box6");
    SCAN_freeScanJobList(list, 0);

    // A failure of the first page fails the call, and nothing is handed out.
    controller.sim.InjectResult("SCAN_getJobListInMailbox", VELLORA_GENERAL_FAILURE);
    list = reinterpret_cast<ScanJobList*>(0x1);
    EXPECT_EQ(SCAN_getJobListInMailbox(&s, "", "", &list, 0), VELLORA_GENERAL_FAILURE);
    EXPECT_EQ(list, nullptr);
    INIT_disconnect(h, 0);
}

TEST(Listing, AMailboxBeyondOneFrameIsListedWhole) {
    // 2,000 listed entries of about 2.6 KB: more than one frame may hold.
    const int jobs = 2500;
    ControllerOnPort controller(PagedFixture(jobs, 0, 2400));
    VelloraServerHandle* h = nullptr;
    ASSERT_EQ(Connect(&h), VELLORA_OK);
    VelloraScanSession s{};
    ASSERT_EQ(SCAN_openSession(h, &s, 0), VELLORA_OK);
    ScanJobList* list = nullptr;
    ASSERT_EQ(SCAN_getJobListInMailbox(&s, "", "", &list, 0), VELLORA_OK);
    ASSERT_EQ(list->count, jobs - jobs / 5);
    size_t bytes = 0;
    for (int i = 0; i < list->count; ++i) {
        const ScanAttributes& a = list->entries[i].attributes;
        bytes += 16;
        for (long k = 0; k < a.count; ++k) bytes += 8 + std::strlen(a.names[k]) + std::strlen(a.values[k]);
    }
    EXPECT_GT(bytes, size_t(vwire::kMaxBody)) << "the list is larger than one frame";
    EXPECT_EQ(list->entries[list->count - 1].jobId, jobs - 1);
    SCAN_freeScanJobList(list, 0);
    INIT_disconnect(h, 0);
}

// A controller that answers the login, then every listing request with what
// the case makes of the request's cursor (failing request failAt, when given,
// with a result of its own).
class PagingController {
public:
    using Answer = std::function<std::string(int64_t after, int requestNumber)>;
    explicit PagingController(Answer answer, int failAt = 0) : m_answer(std::move(answer)), m_failAt(failAt) {
        std::string error;
        m_listener = vwire::ListenTcp("127.0.0.1", 0, m_port, error);
        m_env = std::make_unique<veqtest::ScopedEnv>("VELLORA_PORT", std::to_string(m_port).c_str());
        m_thread = std::thread([this] { Serve(); });
    }
    ~PagingController() {
        m_listener.Shutdown();
        if (m_client.Valid()) m_client.Shutdown();
        m_thread.join();
    }
    int Requests() const { return m_requests; }

private:
    static vwire::Clock::time_point Deadline() { return vwire::Clock::now() + std::chrono::seconds(30); }
    bool Read(vwire::FrameHeader& h, std::string& body) {
        char raw[vwire::kHeaderSize];
        std::string why;
        if (vwire::RecvExact(m_client.Fd(), raw, sizeof raw, Deadline()) != vwire::Io::Ok ||
            !vwire::DecodeHeader(raw, h, why))
            return false;
        body.assign(h.bodyLength, '\0');
        return body.empty() || vwire::RecvExact(m_client.Fd(), &body[0], body.size(), Deadline()) == vwire::Io::Ok;
    }
    bool Reply(const vwire::FrameHeader& h, int result, const std::string& fields) {
        vwire::Writer w(vwire::Kind::Reply, h.op, h.id);
        w.I32(result).Raw(fields.data(), fields.size());
        const std::string& frame = w.Finish();
        return vwire::SendAll(m_client.Fd(), frame.data(), frame.size(), Deadline()) == vwire::Io::Ok;
    }
    void Serve() {
        m_client = vwire::Socket(::accept(m_listener.Fd(), nullptr, nullptr));
        vwire::FrameHeader h;
        std::string body;
        while (m_client.Valid() && Read(h, body)) {
            std::string fields;
            int result = VELLORA_OK;
            if (h.op == vwire::kOpJobListMailbox && body.size() >= 8) {
                vwire::Reader cursor(body.data() + body.size() - 8, 8);
                const int number = ++m_requests;
                if (number == m_failAt) result = VELLORA_GENERAL_FAILURE;
                else fields = m_answer(cursor.I64(), number);
            }
            if (h.op == vwire::kOpHello) {
                vwire::Writer name(vwire::Kind::Reply, 0, 0);
                name.Str("Fake");
                fields.assign(name.BodyData(), name.BodySize());
            }
            if (!Reply(h, result, fields)) break;
        }
    }

    Answer m_answer;
    const int m_failAt;
    vwire::Socket m_listener, m_client;
    int m_port = 0;
    std::atomic<int> m_requests{0};
    std::unique_ptr<veqtest::ScopedEnv> m_env;
    std::thread m_thread;
};

// Page fields: entries with the given ids, each with names and values of
// valueBytes, and the more flag.
std::string PageOf(int32_t first, int32_t count, size_t valueBytes, bool more) {
    vwire::Writer w(vwire::Kind::Reply, 0, 0);
    w.U32(static_cast<uint32_t>(count));
    const std::string value(valueBytes, 'v');
    for (int32_t i = 0; i < count; ++i) {
        w.I32(first + i).I64(1).I32(1);
        if (valueBytes) w.StrList({"FILENAME"}).StrList({value});
        else w.StrList({}).StrList({});
    }
    w.U32(more ? 1 : 0);
    return std::string(w.BodyData(), w.BodySize());
}

int ListFromFake(int timeoutSeconds, ScanJobList*& list) {
    VelloraServerHandle* h = nullptr;
    if (Connect(&h) != VELLORA_OK) return VELLORA_CONNECTION_FAILED;
    INIT_setTimeout(h, timeoutSeconds, 0);
    VelloraScanSession s{};
    int rc = SCAN_openSession(h, &s, 0);
    if (rc == VELLORA_OK) rc = SCAN_getJobListInMailbox(&s, "", "", &list, 0);
    INIT_disconnect(h, 0);
    return rc;
}

TEST(HostileListing, ALaterPageThatFailsFailsTheWholeListing) {
    PagingController fake([](int64_t after, int) {
        int32_t first = after == vwire::kListFromStart ? 1 : static_cast<int32_t>(after) + 1;
        return PageOf(first, 10, 4, true);
    }, 3);
    ScanJobList* list = nullptr;
    EXPECT_EQ(ListFromFake(60, list), VELLORA_GENERAL_FAILURE);
    EXPECT_EQ(list, nullptr) << "no part of a list is handed out";
    EXPECT_EQ(fake.Requests(), 3);
}

TEST(HostileListing, PagesWithoutEndStopAtTheLimitsOfOneListing) {
    struct Case {
        const char* name;
        size_t valueBytes;   // per entry
        int32_t perPage;
        int expected;
        int mostRequests;    // the pages asked for before giving up
    };
    const Case cases[] = {
        // Small entries: the count of entries is reached first.
        {"many small entries", 0, 150000, VELLORA_BAD_LIMIT, int(vwire::kMaxListedJobs / 150000) + 1},
        // One entry of nearly a frame per page: the bytes are reached first.
        {"few large entries", (4u << 20) - 64, 1, VELLORA_BAD_LIMIT, int(vwire::kMaxListBytes >> 22) + 1},
    };
    for (const auto& c : cases) {
        PagingController fake([&](int64_t after, int) {
            int32_t first = after == vwire::kListFromStart ? 1 : static_cast<int32_t>(after) + 1;
            return PageOf(first, c.perPage, c.valueBytes, true);
        });
        ScanJobList* list = nullptr;
        EXPECT_EQ(ListFromFake(60, list), c.expected) << c.name;
        EXPECT_EQ(list, nullptr) << c.name;
        EXPECT_LE(fake.Requests(), c.mostRequests) << c.name;
    }
}

TEST(HostileListing, PagesThatDoNotMoveTheCursorOnCloseTheConnection) {
    struct Case {
        const char* name;
        std::function<std::string(int64_t, int)> answer;
    };
    const Case cases[] = {
        {"the same page again", [](int64_t, int) { return PageOf(1, 3, 4, true); }},
        {"more without entries", [](int64_t after, int n) {
             return n == 1 ? PageOf(1, 3, 4, true) : PageOf(static_cast<int32_t>(after) + 1, 0, 0, true);
         }},
        {"a count past the entries", [](int64_t, int) {
             std::string page = PageOf(1, 2, 4, false);
             page[3] = 9;
             return page;
         }},
    };
    // A listing that never moves on ends at its time-out at the latest.
    veqtest::ScopedEnv shortTimeout("VELLORA_TIMEOUT_MS", "5000");
    for (const auto& c : cases) {
        PagingController fake(c.answer);
        ScanJobList* list = nullptr;
        EXPECT_EQ(ListFromFake(60, list), VELLORA_PROTOCOL_ERROR) << c.name;
        EXPECT_EQ(list, nullptr) << c.name;
        EXPECT_LE(fake.Requests(), 2) << c.name;
    }
}

TEST(HostileListing, PagesThatTrickleInEndTheCallWithinOneTimeOut) {
    veqtest::ScopedEnv shortTimeout("VELLORA_TIMEOUT_MS", "1500");
    // The list would end after 60 pages, 6 s.
    PagingController fake([](int64_t after, int n) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        int32_t first = after == vwire::kListFromStart ? 1 : static_cast<int32_t>(after) + 1;
        return PageOf(first, 1, 4, n < 60);
    });
    ScanJobList* list = nullptr;
    EXPECT_EQ(ListFromFake(1, list), VELLORA_TIMEOUT);
    EXPECT_EQ(list, nullptr);
    // Each page came within the time-out; the listing as a whole did not.
    EXPECT_GT(fake.Requests(), 2);
    EXPECT_LT(fake.Requests(), 60);
}

}  // namespace
