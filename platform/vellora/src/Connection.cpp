/*
 * Runs one client connection to the controller: callers register a pending call under a fresh id,
 * send its frame under a write lock and wait on a condition variable, while a single reader thread
 * decodes each incoming frame, fills the matching call's body or buffer, and hands events to
 * subscribed tickets. Waiting calls live in m_pending under m_mutex, and a timed-out call is
 * marked abandoned so the reader drops its reply. Open must start the reader before the hello
 * call, since only the reader delivers replies. Abort and Teardown shut the socket, so the
 * reader's next read fails and it ends in Lost, which fails every waiting call at once.
 */
#include "Connection.h"

#include "Env.h"

#include "vellora_wire/Ops.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vellora {

using vwire::Clock;

namespace {

// Data of calls nobody waits for is read into this buffer 64 KiB at a time and thrown away.
constexpr size_t kDiscardSize = 64 * 1024;
// Receives return at least every 100 ms so the reader can notice abandoned sinks and stalled
// frames.
constexpr int kReadSliceMs = 100;
constexpr int kGoodbyeTimeoutMs = 2000;
// How long a read-ahead chunk waits in the socket for a caller to redirect it into its own buffer.
constexpr auto kParkTime = std::chrono::milliseconds(2);

// One counter for all connections and both session kinds, so a scan session id never equals a
// locale session id.
std::atomic<int> g_nextSessionId{1};

// Reads a big-endian signed 32-bit value, the form of reply results and data counts.
int32_t ReadI32(const char* p) {
    auto b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<int32_t>((uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3]);
}

// Unreachable-network errors map to HOST_UNREACHABLE; every other error maps to CONNECTION_FAILED.
int ConnectFailure(int error) {
    switch (error) {
        case ENETUNREACH:
        case EHOSTUNREACH:
        case EADDRNOTAVAIL: return VELLORA_HOST_UNREACHABLE;
        default: return VELLORA_CONNECTION_FAILED;
    }
}

}  // namespace

struct PendingCall {
    uint32_t id = 0;
    // done and outcome are set together under m_mutex, by the reader on a reply or by Lost on a
    // failure.
    bool done = false;
    int outcome = VELLORA_OK;   // the controller's result, or the transport failure
    bool replied = false;       // body and received come from the controller
    std::string body;
    // Data calls get their bytes written straight into sink, up to capacity, instead of into body.
    bool isData = false;
    char* sink = nullptr;
    size_t capacity = 0;
    size_t received = 0;
    bool sinkActive = false;    // the reader is writing into sink
    bool abandoned = false;     // the caller gave up (time-out): sink must not be touched
    std::shared_ptr<std::vector<char>> sinkOwner;  // keeps a library-owned sink alive for the reader
    bool parks = false;         // a read-ahead: its bytes may wait in the socket for a caller's sink
    bool bodyBegun = false;     // the reader has begun to write into sink
    bool redirected = false;    // sink is now a caller's buffer
};

Connection::Connection(const std::string& address, vwire::Socket socket, int timeoutMs)
    : m_address(address), m_socket(std::move(socket)), m_timeoutMs(timeoutMs), m_discard(kDiscardSize) {
    // The reader blocks in receives that end every slice to look at its calls;
    // sends never block (they wait in poll against their deadline).
    vwire::MakeBlocking(m_socket.Fd(), kReadSliceMs, kReadSliceMs);
}

// Destruction tears down like Close but sends no goodbye.
Connection::~Connection() {
    Teardown();
}

// On any failure out is left unset and the returned code says why; a connect failure maps through
// ConnectFailure.
int Connection::Open(const std::string& address, const vwire::Endpoint& endpoint, const Login& login,
                     int timeoutMs, std::shared_ptr<Connection>& out) {
    int error = 0;
    vwire::Socket socket = vwire::ConnectTcp(endpoint, timeoutMs, error);
    if (!socket.Valid()) return ConnectFailure(error);
    std::shared_ptr<Connection> connection(new Connection(address, std::move(socket), timeoutMs));
    // The reader must run before the hello call, since only it delivers the reply that Call waits
    // for.
    connection->Start();
    vwire::Writer hello(vwire::Kind::Request, vwire::kOpHello, 0);
    hello.Str(vwire::kProtocolMagic).Str(login.user).Str(login.password).Str(login.application)
        .Str(login.key).Str(login.protocol);
    Reply reply;
    int rc = connection->Call(hello, reply, timeoutMs);
    if (rc != VELLORA_OK) {
        // A refused or timed-out hello still leaves a running reader and an open socket, which
        // Teardown stops.
        connection->Teardown();
        return rc;
    }
    out = connection;
    return VELLORA_OK;
}

void Connection::Start() {
    m_reader = std::thread([this] { ReaderLoop(); });
}

bool Connection::Alive() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_dead;
}

// ---- Calls ---------------------------------------------------------------------------

std::shared_ptr<Connection::Pending> Connection::Begin(vwire::Writer& request, bool isData, char* sink,
                                                      size_t capacity) {
    // A dead connection takes no new calls, and the id is registered before the frame is sent so
    // that a fast reply always finds its call.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_dead) return nullptr;
    auto pending = std::make_shared<Pending>();
    pending->id = m_nextId++;
    // On a wrap the counter skips 0.
    if (m_nextId == 0) m_nextId = 1;
    pending->isData = isData;
    pending->sink = sink;
    pending->capacity = capacity;
    m_pending[pending->id] = pending;
    // The id goes into the frame itself, so replies come back matched by it.
    request.SetId(pending->id);
    return pending;
}

void Connection::Forget(uint32_t id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pending.erase(id);
}

int Connection::Send(const std::string& frame, const std::shared_ptr<Pending>& pending,
                     Clock::time_point deadline) {
    size_t sent = 0;
    vwire::Io io;
    {
        std::lock_guard<std::mutex> lock(m_writeMutex);
        // m_writeMutex keeps frames from several threads from interleaving on the socket; sent
        // reports how much went out even on failure.
        io = vwire::SendAll(m_socket.Fd(), frame.data(), frame.size(), deadline, &sent);
    }
    if (io == vwire::Io::Ok) return VELLORA_OK;
    // A call whose frame did not go out whole is unregistered at once.
    Forget(pending->id);
    if (io == vwire::Io::Timeout) {
        // Half a frame on the wire would garble every later one.
        if (sent > 0) Abort("a request could not be sent in time", VELLORA_CONNECTION_FAILED);
        return VELLORA_TIMEOUT;
    }
    return VELLORA_CONNECTION_FAILED;
}

int Connection::Await(const std::shared_ptr<Pending>& pending, Clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Waits until the reader or Lost marks the call done, or the deadline passes.
    m_replied.wait_until(lock, deadline, [&] { return pending->done; });
    if (!pending->done) {
        // m_silent stops Close from sending a goodbye to a controller that stopped answering,
        // until any new frame arrives and the reader clears it.
        m_silent = true;
        // Marking the call abandoned makes the reader drop its reply; if the reader is writing
        // into the caller's sink, this waits until it lets go, so the caller's buffer is not
        // written after return.
        pending->abandoned = true;
        // The reader checks between slices whether a sink was abandoned.
        m_replied.wait(lock, [&] { return !pending->sinkActive || pending->done; });
    }
    m_pending.erase(pending->id);
    // A data reply that finishes during that second wait still returns its outcome rather than a
    // time-out.
    return pending->done ? pending->outcome : VELLORA_TIMEOUT;
}

int Connection::Call(vwire::Writer& request, Reply& reply, int timeoutMs) {
    // A negative timeoutMs means the connection's own time-out.
    int ms = timeoutMs >= 0 ? timeoutMs : m_timeoutMs.load();
    auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    auto pending = Begin(request, false, nullptr, 0);
    // A dead connection reports the failure that ended it, or CONNECTION_FAILED while m_failure is
    // still zero.
    if (!pending) return m_failure ? m_failure.load() : VELLORA_CONNECTION_FAILED;
    int rc = Send(request.Finish(), pending, deadline);
    if (rc != VELLORA_OK) return rc;
    rc = Await(pending, deadline);
    // The body is moved out only for a real reply; on a time-out or a lost connection reply stays
    // untouched.
    if (pending->replied) reply.body = std::move(pending->body);
    return rc;
}

int Connection::CallData(vwire::Writer& request, char* sink, size_t capacity, size_t& received) {
    received = 0;
    auto deadline = Clock::now() + std::chrono::milliseconds(m_timeoutMs.load());
    auto pending = Begin(request, true, sink, capacity);
    if (!pending) return m_failure ? m_failure.load() : VELLORA_CONNECTION_FAILED;
    int rc = Send(request.Finish(), pending, deadline);
    if (rc != VELLORA_OK) return rc;
    rc = Await(pending, deadline);
    // received is nonzero only when the controller answered; the bytes are already in sink.
    if (pending->replied) received = pending->received;
    return rc;
}

std::shared_ptr<Connection::Pending> Connection::SendData(vwire::Writer& request,
                                                         std::shared_ptr<std::vector<char>> buffer,
                                                         size_t capacity) {
    // The buffer is owned by the library and kept alive by sinkOwner, so the reader may still
    // write into it after the requester is gone.
    auto pending = Begin(request, true, buffer->data(), capacity);
    if (!pending) return nullptr;
    pending->sinkOwner = std::move(buffer);
    // parks marks a read-ahead, whose reply the reader holds back briefly so a caller can Redirect
    // it.
    pending->parks = true;
    auto deadline = Clock::now() + std::chrono::milliseconds(m_timeoutMs.load());
    // On a send failure nullptr is returned; Send has already unregistered the call.
    if (Send(request.Finish(), pending, deadline) != VELLORA_OK) return nullptr;
    return pending;
}

std::shared_ptr<Connection::Pending> Connection::SendRequest(vwire::Writer& request) {
    auto pending = Begin(request, false, nullptr, 0);
    if (!pending) return nullptr;
    auto deadline = Clock::now() + std::chrono::milliseconds(m_timeoutMs.load());
    if (Send(request.Finish(), pending, deadline) != VELLORA_OK) return nullptr;
    return pending;
}

// Waits a full time-out from now, not from when the request was sent.
int Connection::AwaitData(const std::shared_ptr<Pending>& pending, size_t& received, bool& replied) {
    int rc = Await(pending, Clock::now() + std::chrono::milliseconds(m_timeoutMs.load()));
    replied = pending->replied;
    received = replied ? pending->received : 0;
    return rc;
}

int Connection::AwaitReply(const std::shared_ptr<Pending>& pending) {
    return Await(pending, Clock::now() + std::chrono::milliseconds(m_timeoutMs.load()));
}

uint32_t Connection::IdOf(const std::shared_ptr<Pending>& pending) { return pending->id; }

// Redirect succeeds only before the reader starts writing the body; after that, or once the call
// is done, false is returned and the bytes stay in the library buffer.
bool Connection::Redirect(const std::shared_ptr<Pending>& pending, char* sink) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (pending->bodyBegun || pending->done) return false;
    pending->sink = sink;
    pending->redirected = true;
    // Wakes the reader waiting out kParkTime so it starts reading into the new sink at once.
    m_replied.notify_all();
    return true;
}

void Connection::Drop(const std::shared_ptr<Pending>& pending) {
    std::lock_guard<std::mutex> lock(m_mutex);
    pending->abandoned = true;  // the reader discards what still comes
    // Drop waits for nothing: requests whose answer does not matter are let go this way.
    m_pending.erase(pending->id);
}

int Connection::Malformed(const std::string& what) {
    // A malformed reply closes the whole connection, not just the call; the caller gets
    // PROTOCOL_ERROR.
    Abort("malformed reply: " + what, VELLORA_PROTOCOL_ERROR);
    return VELLORA_PROTOCOL_ERROR;
}

void Connection::Abort(const std::string& why, int failure) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Only the first reason is kept, and a dead connection is not aborted again; the reader
        // later reports this reason instead of its own read error.
        if (m_dead || !m_abortWhy.empty()) return;
        m_abortWhy = why;
        m_abortFailure = failure;
    }
    // Shutting the socket down makes the reader's blocked receive fail, which ends its loop.
    m_socket.Shutdown();
}

// ---- Reader thread ----------------------------------------------------------------------

int Connection::ReadExact(char* buffer, size_t size, bool midFrame, std::string& why) {
    size_t done = 0;
    auto lastProgress = Clock::now();
    // A return of 0 is a slice with no data; a negative one ends the read.
    while (done < size) {
        long n = vwire::RecvWaiting(m_socket.Fd(), buffer + done, size - done, true);
        if (n < 0) {
            // Losing the socket between frames is a plain close; losing it inside a frame is a
            // truncated frame.
            if (midFrame || done > 0) {
                why = "truncated frame";
                return VELLORA_PROTOCOL_ERROR;
            }
            why = "the controller closed the connection";
            return VELLORA_CONNECTION_FAILED;
        }
        if (n > 0) {
            done += static_cast<size_t>(n);
            lastProgress = Clock::now();
            continue;
        }
        // Silence counts only inside a frame: between frames the reader may wait forever. With a
        // 5000 ms time-out, a body stalled 5000 ms after its last byte fails.
        if ((midFrame || done > 0) &&
            Clock::now() - lastProgress > std::chrono::milliseconds(m_timeoutMs.load())) {
            why = "truncated frame (no data for the time-out)";
            return VELLORA_PROTOCOL_ERROR;
        }
    }
    return VELLORA_OK;
}

int Connection::ReadReply(const vwire::FrameHeader& header, std::string& why) {
    // The body is read whole before m_mutex is taken, so callers are not blocked during the
    // receive.
    std::string body(header.bodyLength, '\0');
    int rc = ReadExact(&body[0], body.size(), true, why);
    if (rc != VELLORA_OK) return rc;
    if (body.size() < 4) {
        why = "reply without a result";
        return VELLORA_PROTOCOL_ERROR;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_pending.find(header.id);
    // A reply for an unknown or abandoned id is read and dropped, which keeps the stream in step.
    if (it == m_pending.end() || it->second->abandoned) return VELLORA_OK;  // nobody waits any more
    auto& pending = *it->second;
    // The first 4 bytes are the controller's result; the rest is the body handed to the caller.
    pending.outcome = ReadI32(body.data());
    pending.body = body.substr(4);
    pending.replied = true;
    pending.done = true;
    m_replied.notify_all();
    return VELLORA_OK;
}

int Connection::ReadDataReply(const vwire::FrameHeader& header, std::string& why) {
    char prefix[vwire::kDataReplyPrefix];
    int rc = ReadExact(prefix, sizeof prefix, true, why);
    if (rc != VELLORA_OK) return rc;
    int32_t result = ReadI32(prefix);
    uint32_t count = static_cast<uint32_t>(ReadI32(prefix + 4));
    // DecodeHeader already guaranteed bodyLength of at least 8 for a data reply, so the
    // subtraction cannot wrap.
    if (count != header.bodyLength - vwire::kDataReplyPrefix) {
        why = "data reply whose count does not match its length";
        return VELLORA_PROTOCOL_ERROR;
    }
    std::shared_ptr<Pending> pending;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        auto it = m_pending.find(header.id);
        if (it != m_pending.end() && !it->second->abandoned) pending = it->second;
        // A reply to a non-data call, or one larger than the buffer asked for, would overrun the
        // sink, so the connection ends instead.
        if (pending && (!pending->isData || count > pending->capacity)) {
            why = "data reply larger than the buffer asked for";
            return VELLORA_PROTOCOL_ERROR;
        }
        // Only successful, non-empty read-ahead replies park, for at most kParkTime.
        if (pending && pending->parks && result == VELLORA_OK && count > 0) {
            // A chunk read ahead stays in the socket a moment, so that the call
            // taking it gets it straight into its own buffer.
            m_replied.wait_for(lock, kParkTime, [&] { return pending->redirected || pending->abandoned || m_closing; });
            // A read-ahead abandoned meanwhile has its bytes discarded.
            if (pending->abandoned) pending.reset();
        }
        if (pending) {
            // sinkActive tells Await that the reader may be writing into this sink; bodyBegun
            // makes Redirect fail from here on.
            pending->sinkActive = true;
            pending->bodyBegun = true;
        }
    }
    size_t got = 0;
    auto lastProgress = Clock::now();
    while (got < count) {
        if (pending) {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Checked before each receive: once the caller abandons, the rest of the data goes to
            // m_discard and Await is woken.
            if (pending->abandoned) {
                pending->sinkActive = false;
                m_replied.notify_all();
                pending.reset();
            }
        }
        char* target = pending ? pending->sink + got : m_discard.data();
        // Discarded data is read at most one m_discard-sized slice at a time; a live sink takes
        // all that remains.
        size_t room = pending ? count - got : std::min<size_t>(count - got, m_discard.size());
        long n = vwire::RecvWaiting(m_socket.Fd(), target, room, true);
        if (n < 0) {
            why = "truncated frame";
            return VELLORA_PROTOCOL_ERROR;
        }
        if (n == 0) {
            if (Clock::now() - lastProgress > std::chrono::milliseconds(m_timeoutMs.load())) {
                why = "truncated frame (no data for the time-out)";
                return VELLORA_PROTOCOL_ERROR;
            }
            continue;
        }
        got += static_cast<size_t>(n);
        lastProgress = Clock::now();
    }
    if (pending) {
        std::lock_guard<std::mutex> lock(m_mutex);
        pending->sinkActive = false;
        // received is the announced count, which the loop has read in full.
        pending->received = count;
        pending->outcome = result;
        pending->replied = true;
        pending->done = true;
        m_replied.notify_all();
    }
    return VELLORA_OK;
}

int Connection::ReadEvent(const vwire::FrameHeader& header, std::string& why) {
    std::string body(header.bodyLength, '\0');
    int rc = ReadExact(&body[0], body.size(), true, why);
    if (rc != VELLORA_OK) return rc;
    // Events are parsed completely before any handler sees them; a wrong kind, unequal lists or
    // trailing bytes end the connection.
    auto event = std::make_shared<EventData>();
    event->kind = header.op;
    vwire::Reader in(body);
    switch (header.op) {
        case vwire::kEventServer:
            event->type = in.I32();
            event->id = in.I32();
            break;
        case vwire::kEventScan:
            event->type = in.I32();
            event->id = in.I32();
            event->names = in.StrList();
            event->values = in.StrList();
            if (event->names.size() != event->values.size()) {
                why = "scan event with unequal name and value lists";
                return VELLORA_PROTOCOL_ERROR;
            }
            break;
        case vwire::kEventAlert:
            // Alert events carry id before type, the reverse of the other two kinds.
            event->id = in.I32();
            event->type = in.I32();
            event->text = in.Str();
            event->hasMessage = in.I32();
            break;
        default:
            why = "unknown event kind " + std::to_string(header.op);
            return VELLORA_PROTOCOL_ERROR;
    }
    if (!in.Done()) {
        why = "malformed event";
        return VELLORA_PROTOCOL_ERROR;
    }
    // Matching tickets are copied under m_mutex and delivered after the lock is released.
    std::vector<EventTicket> targets;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& t : m_eventTickets)
            if (t.kind == event->kind) targets.push_back(t);
    }
    for (auto& t : targets) {
        auto handler = t.handler;
        // The lambda holds the event's shared_ptr, keeping it alive until the last delivery has
        // run.
        t.ticket->Deliver([handler, event] { handler(*event); });
    }
    return VELLORA_OK;
}

void Connection::ReaderLoop() {
    std::string why;
    int failure = VELLORA_CONNECTION_FAILED;
    while (true) {
        char raw[vwire::kHeaderSize];
        // midFrame is false, so silence between frames never times out here; StartMonitor's probes
        // are what notice a silent controller.
        int rc = ReadExact(raw, sizeof raw, false, why);
        if (rc != VELLORA_OK) {
            failure = rc;
            break;
        }
        // Any frame from the controller clears m_silent, so Close will say goodbye again.
        m_silent = false;
        vwire::FrameHeader header;
        std::string error;
        if (!vwire::DecodeHeader(raw, header, error)) {
            why = "malformed frame: " + error;
            failure = VELLORA_PROTOCOL_ERROR;
            break;
        }
        switch (header.kind) {
            case vwire::Kind::Reply: rc = ReadReply(header, why); break;
            case vwire::Kind::DataReply: rc = ReadDataReply(header, why); break;
            case vwire::Kind::Event: rc = ReadEvent(header, why); break;
            // Request and control frames are not expected by a client and end the connection.
            default:
                why = "unexpected frame kind " + std::to_string(static_cast<int>(header.kind));
                rc = VELLORA_PROTOCOL_ERROR;
        }
        if (rc != VELLORA_OK) {
            failure = rc;
            break;
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A reason recorded by Abort replaces the read error its shutdown caused.
        if (!m_abortWhy.empty()) {
            why = m_abortWhy;
            failure = m_abortFailure;
        }
    }
    Lost(why, failure);
}

void Connection::Lost(const std::string& why, int failure) {
    std::vector<std::shared_ptr<TicketState>> tickets;
    bool quiet;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Runs once: the reader ends here on every path, and a second call finds m_dead.
        if (m_dead) return;
        m_dead = true;
        m_failure = failure;
        quiet = m_closing;
        // Every call still waiting fails with the same code at once, and sinkActive is cleared so
        // an abandoning Await stops waiting.
        for (auto& entry : m_pending) {
            auto& pending = *entry.second;
            pending.done = true;
            pending.replied = false;
            pending.outcome = failure;
            pending.sinkActive = false;
        }
        m_replied.notify_all();
    }
    // A close the library asked for is not logged.
    if (!quiet) LogLine("closing the connection to " + m_address + ": " + why);
    // Tickets are completed outside m_mutex with CONNECTION_FAILED, whatever the failure code was.
    for (auto& ticket : AllTickets()) ticket->Complete(VELLORA_CONNECTION_FAILED);
}

// ---- Tickets ------------------------------------------------------------------------------

std::shared_ptr<TicketState> Connection::NewTicket() {
    // Both callbacks hold the connection weakly, so tickets never keep it alive; once it is gone,
    // posting fails and no thread counts as the dispatcher's.
    std::weak_ptr<Connection> weak = shared_from_this();
    return std::make_shared<TicketState>(
        [weak](std::function<void()> work) {
            auto self = weak.lock();
            return self && self->m_dispatcher.Post(std::move(work));
        },
        [weak] {
            auto self = weak.lock();
            return self && self->m_dispatcher.OnThread();
        });
}

std::vector<std::shared_ptr<TicketState>> Connection::AllTickets() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A copy taken under the lock, so callers may cancel or complete tickets without holding
    // m_mutex.
    std::vector<std::shared_ptr<TicketState>> all = m_otherTickets;
    for (const auto& t : m_eventTickets) all.push_back(t.ticket);
    return all;
}

int Connection::Subscribe(uint16_t op, uint16_t eventKind, std::function<void(const EventData&)> handler,
                          std::shared_ptr<TicketState>& ticket) {
    auto fresh = NewTicket();
    {
        // Registered before the request, so that no event sent right after the
        // controller's answer is missed.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_eventTickets.push_back(EventTicket{eventKind, fresh, std::move(handler)});
    }
    vwire::Writer request(vwire::Kind::Request, op, 0);
    Reply reply;
    int rc = Call(request, reply);
    if (rc != VELLORA_OK) {
        // On failure the ticket is cancelled and its handler unregistered again.
        fresh->Cancel();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_eventTickets.erase(std::remove_if(m_eventTickets.begin(), m_eventTickets.end(),
                                            [&](const EventTicket& t) { return t.ticket == fresh; }),
                             m_eventTickets.end());
        return rc;
    }
    // Only a ticket whose subscription succeeded tells the controller when it ends.
    NoticeEndOf(fresh, op);
    ticket = fresh;
    return VELLORA_OK;
}

void Connection::NoticeEndOf(const std::shared_ptr<TicketState>& ticket, uint16_t op) {
    std::weak_ptr<Connection> weak = shared_from_this();
    ticket->SetCancelNotice([weak, op] {
        if (auto connection = weak.lock()) connection->NoticeTicketEnd(op);
    });
}

void Connection::NoticeTicketEnd(uint16_t op) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_closing) return;  // the goodbye ends every ticket anyway
    }
    vwire::Writer notice(vwire::Kind::Request, vwire::kOpTicketEnd, 0);
    // The notice names the subscribing operation as text, and its reply is not waited for.
    notice.Str(vwire::OpFunctionName(op));
    if (auto pending = SendRequest(notice)) Drop(pending);
}

std::shared_ptr<Connection::Pending> Connection::SendProbe(int timeoutMs) {
    vwire::Writer ping(vwire::Kind::Request, vwire::kOpPing, 0);
    auto pending = Begin(ping, false, nullptr, 0);
    if (!pending) return nullptr;
    // The probe's send may take at most one interval.
    if (Send(ping.Finish(), pending, Clock::now() + std::chrono::milliseconds(timeoutMs)) != VELLORA_OK)
        return nullptr;
    return pending;
}

// Always unregisters the probe; it counts as answered only if a real reply came before the next
// tick.
bool Connection::Answered(const std::shared_ptr<Pending>& probe) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pending.erase(probe->id);
    return probe->done && probe->replied;
}

std::shared_ptr<TicketState> Connection::StartMonitor(int retries, int intervalMs) {
    auto ticket = NewTicket();
    bool dead;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        dead = m_dead;
        m_otherTickets.push_back(ticket);
    }
    // On a dead connection the ticket is completed at once and no worker is started.
    if (dead) {
        ticket->Complete(VELLORA_CONNECTION_FAILED);
        return ticket;
    }
    struct Wake {
        std::mutex mutex;
        std::condition_variable cv;
        bool stop = false;
    };
    auto wake = std::make_shared<Wake>();
    // The stop hook wakes the worker out of its interval wait instead of letting it sleep the
    // interval out.
    ticket->SetStopHook([wake] {
        std::lock_guard<std::mutex> lock(wake->mutex);
        wake->stop = true;
        wake->cv.notify_all();
    });
    std::weak_ptr<Connection> weakSelf = shared_from_this();
    std::weak_ptr<TicketState> weakTicket = ticket;
    // The worker holds the connection and the ticket weakly and locks them each round, so it never
    // keeps either alive.
    ticket->StartWorker([weakSelf, weakTicket, wake, retries, intervalMs] {
        int misses = 0;
        std::shared_ptr<Pending> outstanding;
        while (true) {
            {
                std::unique_lock<std::mutex> lock(wake->mutex);
                wake->cv.wait_for(lock, std::chrono::milliseconds(intervalMs), [&] { return wake->stop; });
                if (wake->stop) return;
            }
            auto ticket = weakTicket.lock();
            auto self = weakSelf.lock();
            if (!ticket || !ticket->Running() || !self || !self->Alive()) return;
            if (outstanding) {
                // Each round first judges the previous probe, and any answer resets misses. With
                // retries 3 and no answers, probes go out at the first three ticks and the fourth
                // tick aborts: about four intervals of silence.
                misses = self->Answered(outstanding) ? 0 : misses + 1;
                outstanding.reset();
            }
            if (misses >= retries) {
                self->Abort("no answer to " + std::to_string(misses) + " probes", VELLORA_CONNECTION_FAILED);
                return;
            }
            outstanding = self->SendProbe(intervalMs);
            // A probe that could not even be sent counts as a miss right away.
            if (!outstanding) ++misses;
        }
    });
    return ticket;
}

// ---- Sessions --------------------------------------------------------------------------------

int Connection::OpenScanSession() {
    // The id comes from the shared atomic counter before the lock; only the list of open ids is
    // guarded.
    int id = g_nextSessionId++;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_scanSessions.push_back(id);
    return id;
}

bool Connection::HasScanSession(int id) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::find(m_scanSessions.begin(), m_scanSessions.end(), id) != m_scanSessions.end();
}

bool Connection::CloseScanSession(int id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = std::find(m_scanSessions.begin(), m_scanSessions.end(), id);
    if (it == m_scanSessions.end()) return false;
    m_scanSessions.erase(it);
    return true;
}

int Connection::OpenLocaleSession(const LocaleSettings& settings) {
    int id = g_nextSessionId++;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_localeSessions[id] = settings;
    return id;
}

bool Connection::LocaleSession(int id, LocaleSettings& out) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_localeSessions.find(id);
    if (it == m_localeSessions.end()) return false;
    out = it->second;
    return true;
}

bool Connection::CloseLocaleSession(int id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_localeSessions.erase(id) > 0;
}

// ---- Closing ------------------------------------------------------------------------------------

void Connection::Close() {
    bool alive;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Only the first Close does anything; m_closing also silences the log line and ticket-end
        // notices.
        if (m_closing) return;
        m_closing = true;
        alive = !m_dead;
    }
    // The goodbye is skipped when the connection is already dead or the last call timed out with
    // no frame since, and it waits at most 2000 ms.
    if (alive && !m_silent) {
        vwire::Writer bye(vwire::Kind::Request, vwire::kOpBye, 0);
        Reply reply;
        Call(bye, reply, std::min(m_timeoutMs.load(), kGoodbyeTimeoutMs));
    }
    Teardown();
}

void Connection::Teardown() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Runs once, whether reached from Close, a failed Open or the destructor.
        if (m_tornDown) return;
        m_tornDown = true;
        m_closing = true;
    }
    auto tickets = AllTickets();
    // Tickets are cancelled first, then the shutdown ends the reader.
    for (auto& ticket : tickets) ticket->Cancel();
    m_socket.Shutdown();
    if (m_reader.joinable()) {
        // Teardown reached on the reader thread cannot join that thread, so it detaches it
        // instead.
        if (m_reader.get_id() == std::this_thread::get_id()) m_reader.detach();
        else m_reader.join();
    }
    // Tickets are blocked only after the reader has stopped, when no event can still be delivered
    // by it.
    for (auto& ticket : tickets) ticket->Block();
    m_dispatcher.Stop();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The registries are emptied last, after the reader and the dispatcher have stopped.
        m_eventTickets.clear();
        m_otherTickets.clear();
        m_scanSessions.clear();
        m_localeSessions.clear();
    }
}

}  // namespace vellora
