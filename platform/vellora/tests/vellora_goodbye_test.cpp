// The goodbye of INIT_disconnect is said to a controller that answers, and
// never to one that has sent nothing since a call of the connection timed out:
// waiting for its answer would only hold up the caller's teardown.
#include "ClientTestSupport.h"
#include "vellora_wire/Codec.h"
#include "vellora_wire/Net.h"
#include "vellora_wire/Ops.h"

#include <sys/socket.h>

#include <mutex>
#include <vector>

using namespace clienttest;

namespace {

// A fake controller that answers the login and, from the request numbered
// answerFrom on (0 the first after the login), dictionary reads; it notes the
// operation of every request it receives until the client closes.
class SilentController {
public:
    explicit SilentController(size_t answerFrom) : m_answerFrom(answerFrom) {
        std::string error;
        m_listener = vwire::ListenTcp("127.0.0.1", 0, m_port, error);
        m_thread = std::thread([this] { Serve(); });
    }
    ~SilentController() {
        m_listener.Shutdown();
        Join();
    }
    int Port() const { return m_port; }
    // The operations received after the login, once the client has closed.
    std::vector<uint16_t> Received() {
        Join();
        return m_received;
    }

private:
    bool ReadRequest(uint32_t& id, uint16_t& op) {
        char raw[vwire::kHeaderSize];
        if (vwire::RecvExact(m_client.Fd(), raw, sizeof raw, vwire::Clock::time_point::max()) != vwire::Io::Ok)
            return false;
        vwire::FrameHeader h;
        std::string why;
        if (!vwire::DecodeHeader(raw, h, why)) return false;
        std::string body(h.bodyLength, '\0');
        if (!body.empty() &&
            vwire::RecvExact(m_client.Fd(), &body[0], body.size(), vwire::Clock::time_point::max()) != vwire::Io::Ok)
            return false;
        id = h.id;
        op = h.op;
        return true;
    }
    void Serve() {
        m_client = vwire::Socket(::accept(m_listener.Fd(), nullptr, nullptr));
        if (!m_client.Valid()) return;
        uint32_t id = 0;
        uint16_t op = 0;
        if (!ReadRequest(id, op)) return;
        vwire::Writer hello(vwire::Kind::Reply, vwire::kOpHello, id);
        hello.I32(0).Str("Silent");
        const std::string& frame = hello.Finish();
        vwire::SendAll(m_client.Fd(), frame.data(), frame.size(), vwire::Clock::time_point::max());
        while (ReadRequest(id, op)) {
            if (m_received.size() >= m_answerFrom && op == vwire::kOpDictRead) {
                vwire::Writer reply(vwire::Kind::Reply, op, id);
                reply.I32(0).Str("10");
                const std::string& answer = reply.Finish();
                vwire::SendAll(m_client.Fd(), answer.data(), answer.size(), vwire::Clock::time_point::max());
            }
            m_received.push_back(op);
        }
    }
    void Join() {
        if (m_thread.joinable()) m_thread.join();
    }

    const size_t m_answerFrom;
    vwire::Socket m_listener, m_client;
    int m_port = 0;
    std::thread m_thread;
    std::vector<uint16_t> m_received;
};

TEST(Goodbye, NoGoodbyeIsSaidToAControllerSilentSinceACallTimedOut) {
    const struct {
        const char* name;
        std::vector<int> reads;  // the results of the dictionary reads made before the goodbye
        std::vector<uint16_t> received;
    } cases[] = {
        {"nothing asked before", {}, {vwire::kOpBye}},
        {"a call timed out", {VELLORA_TIMEOUT}, {vwire::kOpDictRead}},
        {"answered again since", {VELLORA_TIMEOUT, VELLORA_OK},
         {vwire::kOpDictRead, vwire::kOpDictRead, vwire::kOpBye}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SilentController fake(1);
        veqtest::ScopedEnv port("VELLORA_PORT", std::to_string(fake.Port()).c_str());
        veqtest::ScopedEnv timeOut("VELLORA_TIMEOUT_MS", "300");
        VelloraServerHandle* h = nullptr;
        ASSERT_EQ(Connect(&h), VELLORA_OK);
        for (const int expected : c.reads) {
            char* value = nullptr;
            EXPECT_EQ(QMVM_dictRead(h, "WB3_SYSTEM", "QMVSYSVERNUM", &value, 0), expected);
            vellora_free(value);
        }
        EXPECT_EQ(INIT_disconnect(h, 0), VELLORA_OK);
        EXPECT_EQ(fake.Received(), c.received);
    }
}

}  // namespace
