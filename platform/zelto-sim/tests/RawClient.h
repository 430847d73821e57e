// A client that speaks the wire protocol frame by frame, for tests that send
// what the library never would.
#pragma once

#include "vellora_wire/Codec.h"
#include "vellora_wire/Net.h"
#include "vellora_wire/Ops.h"

#include <string>

namespace zeltosimtest {

class RawClient {
public:
    // A connection to the simulator on port; false when it could not be made.
    bool Connect(int port) {
        vwire::Endpoint endpoint;
        int error = 0;
        if (!vwire::LoopbackEndpoint("127.0.0.1", port, endpoint)) return false;
        m_socket = vwire::ConnectTcp(endpoint, 2000, error);
        return m_socket.Valid();
    }
    bool Send(vwire::Writer& frame) {
        const std::string& bytes = frame.Finish();
        return vwire::SendAll(m_socket.Fd(), bytes.data(), bytes.size(), Deadline()) == vwire::Io::Ok;
    }
    // The next frame: its header and body.
    bool Receive(vwire::FrameHeader& header, std::string& body) {
        char raw[vwire::kHeaderSize];
        std::string why;
        if (vwire::RecvExact(m_socket.Fd(), raw, sizeof raw, Deadline()) != vwire::Io::Ok ||
            !vwire::DecodeHeader(raw, header, why)) {
            return false;
        }
        body.assign(header.bodyLength, '\0');
        return body.empty() || vwire::RecvExact(m_socket.Fd(), &body[0], body.size(), Deadline()) == vwire::Io::Ok;
    }
    // Logs in as guest; false when the answer did not come.
    bool Login() {
        vwire::Writer hello(vwire::Kind::Request, vwire::kOpHello, 1);
        hello.Str(vwire::kProtocolMagic).Str("guest").Str("").Str("raw test").Str("").Str("");
        vwire::FrameHeader header;
        std::string body;
        return Send(hello) && Receive(header, body) && header.kind == vwire::Kind::Reply;
    }
    // Sends a control command text and returns the answer's text ("" when none came).
    std::string Control(const std::string& text) {
        vwire::Writer request(vwire::Kind::ControlRequest, 0, 7);
        request.Raw(text.data(), text.size());
        vwire::FrameHeader header;
        std::string body;
        if (!Send(request) || !Receive(header, body) || header.kind != vwire::Kind::ControlReply) return std::string();
        return body;
    }

private:
    static vwire::Clock::time_point Deadline() { return vwire::Clock::now() + std::chrono::seconds(20); }

    vwire::Socket m_socket;
};

}  // namespace zeltosimtest
