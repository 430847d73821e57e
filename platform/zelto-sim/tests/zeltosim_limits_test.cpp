// Requests built to hurt the simulator: a control command nested far too deep
// and a data request asking for more than one reply may hold. Each gets an
// answer, and the simulator serves on.
#include "ZeltoSim.h"

#include <gtest/gtest.h>

#include <string>

#include "RawClient.h"

namespace {

class LimitsTest : public ::testing::Test {
protected:
    LimitsTest() { sim.Start("127.0.0.1", 0); }
    bool Connect() { return client.Connect(sim.Port()); }
    bool Send(vwire::Writer& frame) { return client.Send(frame); }
    bool Receive(vwire::FrameHeader& header, std::string& body) { return client.Receive(header, body); }
    std::string Control(const std::string& text) { return client.Control(text); }

    zeltosim::Simulator sim;
    zeltosimtest::RawClient client;
};

TEST_F(LimitsTest, AControlCommandNestedTooDeepIsAnsweredAsNotJson) {
    ASSERT_TRUE(Connect());
    for (const std::size_t depth : {1001u, 100000u}) {
        SCOPED_TRACE(depth);
        const std::string answer = Control(std::string(depth, '[') + std::string(depth, ']'));
        EXPECT_NE(answer.find("\"ok\":false"), std::string::npos) << answer;
        EXPECT_NE(answer.find("not JSON"), std::string::npos) << answer;
    }
    EXPECT_NE(Control(R"({"command": "status"})").find("\"ok\":true"), std::string::npos);
}

TEST_F(LimitsTest, ADataRequestForMoreThanOneReplyHoldsIsAnsweredWithOneFullReply) {
    zeltosim::JobOptions job;
    job.id = 90;
    job.formats = {"PDF"};
    job.widthPx = 64;
    job.heightPx = 64;
    job.paddingBytesPerPage = vwire::kMaxDataChunk + (4u << 20);
    sim.AddJob(job);
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(client.Login());
    vwire::FrameHeader header;
    std::string body;

    vwire::Writer data(vwire::Kind::Request, vwire::kOpGetData, 2);
    data.Str("").Str("").I32(90).StrList({}).StrList({}).I64(0).U32(0xFFFFFFFFu);
    ASSERT_TRUE(Send(data));
    ASSERT_TRUE(Receive(header, body));
    ASSERT_EQ(header.kind, vwire::Kind::DataReply);
    ASSERT_GE(body.size(), vwire::kDataReplyPrefix);
    vwire::Reader prefix(body.data(), vwire::kDataReplyPrefix);
    EXPECT_EQ(prefix.I32(), 0);
    EXPECT_EQ(prefix.U32(), vwire::kMaxDataChunk);
    EXPECT_EQ(body.size(), vwire::kDataReplyPrefix + vwire::kMaxDataChunk);
}

TEST_F(LimitsTest, ControlAnswersLargerThanAFrameComeWholeUpToTheirOwnLimit) {
    // Jobs whose listing as JSON takes more than an ordinary frame (4 MiB), then
    // more than a control answer may hold (16 MiB).
    struct Case {
        size_t nameLength;
        bool whole;
    };
    // Few jobs with long names: each job's content is made when it is added,
    // which is slow under the thread sanitizer.
    const Case cases[] = {{15000, true}, {60000, false}};
    int next = 1000;
    ASSERT_TRUE(Connect());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nameLength);
        const std::string box = "Big" + std::to_string(c.nameLength);
        ASSERT_TRUE(sim.AddMailbox(box, ""));
        for (int i = 0; i < 300; ++i) {
            zeltosim::JobOptions job;
            job.mailbox = box;
            job.id = ++next;
            job.name = std::string(c.nameLength, 'n');
            job.widthPx = 32;
            job.heightPx = 32;
            sim.AddJob(job);
        }
        const std::string answer = Control(R"({"command": "jobs", "mailbox": ")" + box + R"("})");
        ASSERT_FALSE(answer.empty()) << "an answer comes, whatever its size";
        EXPECT_GT(answer.size(), c.whole ? size_t(vwire::kMaxBody) : size_t(0));
        EXPECT_LE(answer.size(), size_t(vwire::kMaxControlReply));
        if (c.whole) {
            EXPECT_NE(answer.find("\"ok\":true"), std::string::npos);
        } else {
            EXPECT_NE(answer.find("exceeds the limit"), std::string::npos) << answer.substr(0, 200);
        }
    }
    EXPECT_NE(Control(R"({"command": "status"})").find("\"ok\":true"), std::string::npos);
}

}  // namespace
