/*
 * Manages one controller connection through the vellora SDK. Connect and Disconnect claim each
 * step of an atomic status (DISCONNECTED, CONNECTING, CONNECTED, DISCONNECTING) by
 * compare-and-swap, so only one caller wins it, and they run the login or logout either inline or
 * on the server's pool. A login reads the server information and time zone, registers the event
 * and monitor tickets, opens a scan session and installs the locale and scan components. The
 * monitor callback, or NoteCallResult after an unanswered SDK call, sets m_connectionLost, which
 * makes teardown skip calls on the dead controller. Every status change is announced by a task
 * queued on the pool.
 */
#include "ZeltoServer.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>

#include <boost/bind/bind.hpp>

#include "LocaleComponent.h"
#include "ScanAPIComponent.h"
#include "ScannerCapability.h"
#include "SdkText.h"
#include "VEQConfig.h"
#include "VEQDataSource.h"

using sdktext::FromUTF8;
using sdktext::ToUTF8;

const char kApplicationName[] = "Veqora";

namespace {

const char kApplicationKey[] = "VQX-4E7A-19C2-B86D";
const char kProtocol[] = "trpc";
const char kSystemDictionary[] = "WB3_SYSTEM";
const char kGuestUser[] = "guest";
const int kSdkTimeoutSeconds = 60;
const int kMonitorRetries = 3;
const int kMonitorIntervalSeconds = 60;
// How long an aborted connection waits for the controller's goodbye.
const int kAbortTimeoutSeconds = 1;
// The pause between two questions of the connection watch (WatchConnection).
const std::chrono::milliseconds kConnectionWatchPause(1000);
// What the connection watch asks: a cheap dictionary read.
const char kWatchKey[] = "QMVSYSVERNUM";

// Results that show a connection lost: no answer in time, or the connection closed.
bool ShowsConnectionLost(int sdkResult) {
    // Any other result, including other SDK errors, leaves the connection counted as standing.
    return sdkResult == VELLORA_TIMEOUT || sdkResult == VELLORA_CONNECTION_FAILED;
}

// The servers alive in this process, for AbortAllConnections. Never freed, so
// that it outlives every server whatever the order of the process's end.
struct LiveServers {
    std::mutex mutex;
    std::set<ZeltoServer*> servers;
};

LiveServers& Live() {
    // Function-local static initialization runs once even when servers are built on several
    // threads at the same moment.
    static LiveServers* live = new LiveServers();
    return *live;
}

int Login(const std::string& address, const std::string& user, const std::string& password,
          VelloraServerHandle** handle) {
    // Zero means the login succeeded and *handle holds the new connection; callers treat any other
    // value as a failure and never store the handle.
    return INIT_connectUTF8(address.c_str(), user.c_str(), password.c_str(), kApplicationName,
                            kApplicationKey, kProtocol, -1, -1, 1, 1, 0, handle, 0);
}

// The local zone in the shape of the BSD time-of-day zone: minutes west of UTC
// in standard time, and whether daylight saving time is in effect now.
void LocalTimeZone(int& minutesWest, bool& daylight) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    daylight = local.tm_isdst > 0;
    // tm_gmtoff includes daylight time, so one hour is taken off when it is in effect: local UTC+1
    // with daylight time gives 7200, then 3600, and negating gives minutesWest -60.
    const long standardOffsetEast = local.tm_gmtoff - (daylight ? 3600 : 0);
    minutesWest = static_cast<int>(-standardOffsetEast / 60);
}

// The leading decimal integer of the text (blanks and a sign allowed); 0 when none.
long LeadingInteger(const wxString& text) {
    const std::string narrow = ToUTF8(text);
    char* end = nullptr;
    errno = 0;
    // strtol skips leading blanks and takes a sign, so "12abc" gives 12; "abc" (end left at the
    // start) and an out-of-range value both give 0.
    const long value = std::strtol(narrow.c_str(), &end, 10);
    if (end == narrow.c_str() || errno == ERANGE) {
        return 0;
    }
    return value;
}

// The leading digits of the value paired with the feature name; 0 when absent.
int FeatureValue(const std::vector<wxString>& names, const std::vector<wxString>& values,
                 const wxString& feature) {
    // Bounded by both vectors, so lists of different lengths never index past the shorter one. The
    // first matching name wins, and atoi gives 0 for a value with no leading digits.
    for (std::size_t i = 0; i < names.size() && i < values.size(); ++i) {
        if (names[i] == feature) {
            return std::atoi(ToUTF8(values[i]).c_str());
        }
    }
    return 0;
}

}  // namespace

ZeltoServer::ZeltoServer(const wxString& address)
    : Server(address),
      m_handle(nullptr),
      m_session(&m_noSession),
      m_noSession(),
      m_scanSessionOpen(false),
      m_scanningEnabled(false),
      m_serverEventsTicket(),
      m_serverEventsRegistered(false),
      m_monitorTicket(),
      m_monitorRegistered(false),
      m_timeAdjustment(0),
      m_connectionWatch(kConnectionWatchPause) {
    // The two pool threads run asynchronous logins and logouts and every status notification.
    m_pool.reset(new boost::threadpool::pool(2));
    // The registry holds raw pointers for AbortAllConnections, so the destructor must erase this
    // server.
    std::lock_guard<std::mutex> lock(Live().mutex);
    Live().servers.insert(this);
}

ZeltoServer::~ZeltoServer() {
    // Lets a queued Connect_internal or Disconnect_internal finish first, so the status check
    // below sees a settled state.
    m_pool->wait(0);
    // Only a connected server is logged out here; the status moves queue notifications that the
    // second wait drains.
    if (ChangeServerStatus(VEQTypes::CONNECTED, VEQTypes::DISCONNECTING)) {
        Disconnect_internal();
    }
    // Frees the session, tickets and handle of a connection declared lost. Its status already
    // reads disconnected, so no logout ran for it.
    ReleaseLostConnection();
    // The handle is closed, so a question still under way has failed; the
    // watch's probe queues status work, so it ends before the pool.
    m_connectionWatch.StopAndWait();
    SetScanComponent(nullptr);
    SetLocaleComponent(nullptr);
    // Drains the notifications queued by the status changes above before the pool is destroyed.
    m_pool->wait(0);
    m_pool.reset();
    // Until this erase AbortAllConnections may still reach the server, but m_handle is already
    // null, so AbortConnection returns at once.
    std::lock_guard<std::mutex> lock(Live().mutex);
    Live().servers.erase(this);
}

int ZeltoServer::GetTimeAdjustment() {
    return m_timeAdjustment.load();
}

bool ZeltoServer::TryConnect(const wxString& /*ignored*/) {
    VelloraServerHandle* probe = nullptr;
    // Tests reachability with a throwaway guest login that has an empty password. It fills the
    // server information from that login and logs out at once, leaving m_handle and the status
    // untouched.
    if (Login(ToUTF8(m_address), kGuestUser, "", &probe) != 0) {
        return false;
    }
    InitializeServerInfo(probe);
    INIT_disconnect(probe, 0);
    return true;
}

bool ZeltoServer::Connect(const wxString& user, const wxString& password, bool asynchronous) {
    // The login is claimed here, so a second Connect before it runs is refused.
    if (!ChangeServerStatus(VEQTypes::DISCONNECTED, VEQTypes::CONNECTING)) {
        return false;
    }
    // The synchronous path returns the login's own result. The asynchronous path returns only
    // whether the task was queued.
    if (!asynchronous) {
        return Connect_internal(user, password);
    }
    if (!m_pool->schedule(boost::bind(&ZeltoServer::Connect_internal, this, user, password))) {
        // The task will never run, so the claimed CONNECTING is given back and DISCONNECTED is
        // emitted.
        SetServerStatus(VEQTypes::DISCONNECTED);
        return false;
    }
    return true;
}

bool ZeltoServer::Connect_internal(const wxString& user, const wxString& password) {
    const std::string address = ToUTF8(m_address);
    const std::string userText = ToUTF8(user);
    const std::string passwordText = ToUTF8(password);
    // Emits nothing after Connect's claim, because the status is unchanged; it changes the status
    // only when called directly.
    SetServerStatus(VEQTypes::CONNECTING);
    // Runs before the flag is cleared, so an earlier lost connection is torn down without asking
    // its controller anything.
    ReleaseLostConnection();
    m_connectionLost = false;

    VelloraServerHandle* handle = nullptr;
    if (Login(address, userText, passwordText, &handle) != 0) {
        SetServerStatus(VEQTypes::DISCONNECTED);
        return false;
    }
    // Published before MonitorServer runs, because MonitorServer reads m_handle.
    m_handle = handle;
    InitializeServerInfo(handle);

    m_serverEventsTicket = VelloraNBTicket();
    // Only a successful registration is remembered, so teardown cancels only tickets that exist.
    m_serverEventsRegistered =
        SERVER_getEventsEx(handle, &ZeltoServer::ZeltoServerEventCallback, this,
                           &m_serverEventsTicket) == 0;

    SetLocaleComponent(std::make_shared<LocaleComponent>(this));

    // Each session is a heap record that stays in m_openedSessions for the server's lifetime, so a
    // pointer once published in m_session stays valid after logout.
    auto opened = std::make_unique<VelloraScanSession>();
    if (SCAN_openSession(handle, opened.get(), 0) == 0) {
        {
            std::lock_guard<std::mutex> lock(m_componentsMutex);
            m_session = opened.get();
            m_openedSessions.push_back(std::move(opened));
        }
        m_scanSessionOpen = true;
        const std::shared_ptr<ScanAPIComponent> component = MakeScanComponent(*this);
        SetScanComponent(component);
        const std::shared_ptr<ScannerCapability> capability =
            component ? component->GetScannerCapability() : nullptr;
        // Scanning is offered only when a component exists and its capability is enabled. A failed
        // session open leaves both flags false and m_session on m_noSession.
        m_scanningEnabled = capability && capability->IsVeqoraEnabled();
    } else {
        m_scanSessionOpen = false;
        m_scanningEnabled = false;
    }

    // The monitor starts while the status is still CONNECTING. Its callback may move it straight
    // to DISCONNECTED, and then the change below fails.
    MonitorServer();
    if (!ChangeServerStatus(VEQTypes::CONNECTING, VEQTypes::CONNECTED)) {
        // Lost while logging in; the next login or the destructor frees what is left.
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_infoMutex);
        m_connectedUser = user;
    }
    const wxString name = GetServerInfo().m_name;
    // Records the server for auto-login under its address, with the name read by
    // InitializeServerInfo.
    VEQDataSource::Get().GetConfig()->UpdateServerAutoLogin(m_address, name);
    return true;
}

bool ZeltoServer::Disconnect(bool asynchronous) {
    // Only a connected server can start a logout, and the claim refuses a second Disconnect.
    if (!ChangeServerStatus(VEQTypes::CONNECTED, VEQTypes::DISCONNECTING)) {
        return false;
    }
    if (!asynchronous) {
        return Disconnect_internal();
    }
    if (!m_pool->schedule(boost::bind(&ZeltoServer::Disconnect_internal, this))) {
        // The task will never run, so the status returns to CONNECTED.
        SetServerStatus(VEQTypes::CONNECTED);
        return false;
    }
    return true;
}

bool ZeltoServer::Disconnect_internal() {
    SetServerStatus(VEQTypes::DISCONNECTING);
    // The session and tickets go first, while the handle is still open for the SDK calls that
    // close them.
    ReleaseSessionAndTickets();
    // On failure the user name also stays, and a later ReleaseLostConnection (next login or
    // destructor) still closes the handle.
    if (INIT_disconnect(m_handle.load(), 0) != 0) {
        return false;  // the handle is kept and the status stays 2
    }
    m_handle = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_infoMutex);
        m_connectedUser.clear();
    }
    SetServerStatus(VEQTypes::DISCONNECTED);
    return true;
}

void ZeltoServer::ReleaseSessionAndTickets() {
    // Stopped first, so its probe does not keep questioning a connection that is being torn down.
    m_connectionWatch.Stop();
    // Each call on a controller that stopped answering would wait out the
    // time-out: once one finds the connection lost, the rest are not made
    // (the SDK frees the sessions with the handle).
    if (m_scanSessionOpen.exchange(false)) {
        const std::shared_ptr<ScanAPIComponent> component = GetScanAPI();
        if (component) {
            // A running scan is cancelled before the session it uses is closed.
            component->CancelScan();
        }
        if (!IsConnectionLost()) {
            VelloraScanSession closing = *m_session.load();
            // A closing call that times out marks the connection lost here, so the later steps
            // skip the controller too.
            NoteCallResult(this, SCAN_closeSession(&closing, 0));
        }
        // From now on readers get the empty session record.
        m_session = &m_noSession;
        SetScanComponent(nullptr);
    }
    m_scanningEnabled = false;
    if (m_serverEventsRegistered) {
        NB_cancel_block_destroy(&m_serverEventsTicket);
        m_serverEventsRegistered = false;
    }
    if (m_monitorRegistered) {
        NB_cancel_block_destroy(&m_monitorTicket);
        m_monitorRegistered = false;
    }
    const std::shared_ptr<LocaleComponent> locale = GetLocaleComponent();
    // Only a lost connection abandons the locale session; otherwise the component is just dropped.
    if (locale && IsConnectionLost()) {
        locale->AbandonSession();
    }
    SetLocaleComponent(nullptr);
}

void ZeltoServer::ReleaseLostConnection() {
    ReleaseSessionAndTickets();
    // exchange leaves m_handle null before the disconnect, so a concurrent abort or release finds
    // nothing to close. The result is ignored because the connection is given up either way.
    VelloraServerHandle* handle = m_handle.exchange(nullptr);
    if (handle) {
        INIT_disconnect(handle, 0);
    }
}

void ZeltoServer::AbortConnection() {
    VelloraServerHandle* handle = m_handle.exchange(nullptr);
    if (!handle) {
        return;
    }
    // A short time-out is set first, so the disconnect does not wait the full SDK time-out on a
    // silent controller.
    INIT_setTimeout(handle, kAbortTimeoutSeconds, 0);
    INIT_disconnect(handle, 0);
}

void ZeltoServer::AbortAllConnections() {
    // Holding the registry lock keeps a destructor from erasing its server, and so from finishing,
    // while the loop runs.
    std::lock_guard<std::mutex> lock(Live().mutex);
    for (ZeltoServer* server : Live().servers) {
        server->AbortConnection();
    }
}

bool ZeltoServer::IsScanSupported() const {
    return m_scanningEnabled.load();
}

Server::ServerInfo ZeltoServer::GetServerInfo() const {
    std::lock_guard<std::mutex> lock(m_infoMutex);
    return m_serverInfo;
}

std::shared_ptr<ScanAPIComponent> ZeltoServer::GetScanAPI() {
    std::lock_guard<std::mutex> lock(m_componentsMutex);
    return m_scanComponent;
}

bool ZeltoServer::IsMailboxColumnHidden(const MailboxColumn& column) {
    // Only the size column can be hidden, by the dictionary value "YES" compared without case. A
    // failed read leaves the column shown.
    if (column != MAILBOX_COLUMN_SIZE) {
        return false;
    }
    wxString value;
    return GetSystemDictionaryValue(m_handle.load(), "VEQ_SIZE_COLUMN_HIDE", value) &&
           value.IsSameAs("YES", false);
}

boost::threadpool::pool& ZeltoServer::GetPool() {
    return *m_pool;
}

VelloraServerHandle* ZeltoServer::GetServerhandle() const {
    return m_handle.load();
}

VelloraScanSession* ZeltoServer::GetSessionHandle() {
    return m_session.load();
}

std::shared_ptr<LocaleComponent> ZeltoServer::GetLocaleComponent() const {
    std::lock_guard<std::mutex> lock(m_componentsMutex);
    return m_localeComponent;
}

void ZeltoServer::SetScanComponent(std::shared_ptr<ScanAPIComponent> component) {
    std::shared_ptr<ScanAPIComponent> previous;
    {
        std::lock_guard<std::mutex> lock(m_componentsMutex);
        previous.swap(m_scanComponent);
        m_scanComponent = std::move(component);
    }
    // previous goes here, outside the lock: its destructor calls the SDK.
}

void ZeltoServer::SetLocaleComponent(std::shared_ptr<LocaleComponent> component) {
    std::shared_ptr<LocaleComponent> previous;
    {
        std::lock_guard<std::mutex> lock(m_componentsMutex);
        previous.swap(m_localeComponent);
        m_localeComponent = std::move(component);
    }
}

void ZeltoServer::SetServerStatus(VEQTypes::ServerStatus status) {
    // exchange returns the old status, so setting the same status twice emits only once.
    if (m_status.exchange(status) != status) {
        EmitServerStatus(status);
    }
}

bool ZeltoServer::ChangeServerStatus(VEQTypes::ServerStatus expected,
                                     VEQTypes::ServerStatus next) {
    int current = expected;
    // Fails without touching the status if another thread moved it. For example, when the monitor
    // callback and Disconnect both start from CONNECTED, only one of them emits.
    if (!m_status.compare_exchange_strong(current, next)) {
        return false;
    }
    EmitServerStatus(next);
    return true;
}

void ZeltoServer::EmitServerStatus(VEQTypes::ServerStatus status) {
    // Handlers run on the pool, never on the caller's thread; the schedule result is ignored.
    m_pool->schedule([this, status]() { m_serverStatusSignal(status); });
}

void ZeltoServer::InitializeServerInfo(VelloraServerHandle* handle) {
    bool haveName = false;
    wxString name;
    VelloraServerInfo* serverRecord = nullptr;
    // Takes the name from text[0] and the server time from text[4], then frees the record. A
    // failed read keeps the earlier name.
    if (SERVER_getInfo(handle, &serverRecord, 0) == 0 && serverRecord) {
        if (serverRecord->text[0]) {
            name = FromUTF8(serverRecord->text[0]);
            haveName = true;
        }
        SetTimeAdjustment(serverRecord->text[4]);
        SERVER_freeInfo(handle, serverRecord, 0);
    }

    bool haveModel = false;
    wxString model;
    VelloraDeviceInfo* deviceRecord = nullptr;
    if (DEV_getInfo(handle, 0, &deviceRecord, 0) == 0 && deviceRecord) {
        if (deviceRecord->text[4]) {
            model = FromUTF8(deviceRecord->text[4]);
            haveModel = true;
        }
        DEV_freeInfo(handle, deviceRecord, 0);
    }

    // The SDK time-out is set before the dictionary and feature reads, so they wait no longer than
    // it.
    INIT_setTimeout(handle, kSdkTimeoutSeconds, 0);
    const long version = GetServerVersion(handle);
    bool scanFeature = false;
    // Features are read only from version 10 on. Version 9 gives kind 1; version 12 with either
    // scan feature above 0 gives kind 2, and with neither gives kind 0.
    if (version >= 10) {
        std::vector<wxString> names;
        std::vector<wxString> values;
        GetFeatureList(handle, names, values);
        scanFeature = FeatureValue(names, values, "ZeltoMorvane") > 0 ||
                      FeatureValue(names, values, "ZeltoKesti") > 0;
    }

    std::lock_guard<std::mutex> lock(m_infoMutex);
    m_serverInfo.m_ip = m_address;
    if (haveName) {
        m_serverInfo.m_name = name;
        m_name = name;
    }
    if (haveModel) {
        m_serverInfo.m_model = model;
    }
    m_serverInfo.m_version = version;
    m_serverInfo.m_kind = version < 10 ? 1 : (scanFeature ? 2 : 0);
}

long ZeltoServer::GetServerVersion(VelloraServerHandle* handle) {
    wxString text;
    // Prefers the numeric key. Otherwise it takes the first two characters of the text key,
    // trimmed, so " 9.4" gives 9 and "11.2" gives 11.
    GetSystemDictionaryValue(handle, "QMVSYSVERNUM", text);
    if (text.empty()) {
        GetSystemDictionaryValue(handle, "QMVSYSVER", text);
        text = text.Left(2);
        text.Trim(true).Trim(false);
    }
    return LeadingInteger(text);
}

bool ZeltoServer::GetSystemDictionaryValue(VelloraServerHandle* handle, const wxString& key,
                                           wxString& value) {
    char* text = nullptr;
    // A failed read leaves value as it was and returns false; the SDK string is freed after
    // conversion.
    if (QMVM_dictRead(handle, kSystemDictionary, ToUTF8(key).c_str(), &text, 0) != 0) {
        return false;
    }
    value = FromUTF8(text);
    if (text) {
        vellora_free(text);
    }
    return true;
}

void ZeltoServer::GetFeatureList(VelloraServerHandle* handle, std::vector<wxString>& names,
                                 std::vector<wxString>& values) {
    char** nameList = nullptr;
    char** valueList = nullptr;
    int count = 0;
    // Appends to the given vectors, and a failed call adds nothing. A null list gives empty
    // entries, so names and values keep the same length.
    if (FEAT_getFeatureList(handle, &nameList, &valueList, &count, 0) != 0) {
        return;
    }
    if (count > 0) {
        names.reserve(names.size() + count);
        values.reserve(values.size() + count);
        for (int i = 0; i < count; ++i) {
            names.push_back(nameList ? FromUTF8(nameList[i]) : wxString());
            values.push_back(valueList ? FromUTF8(valueList[i]) : wxString());
        }
    }
    if (nameList) {
        // Both lists are freed with the same count that was read from them.
        freeStringList(nameList, count);
    }
    if (valueList) {
        freeStringList(valueList, count);
    }
}

void ZeltoServer::SetTimeAdjustment(const char* serverTime) {
    int minutesWest = 0;
    bool daylight = false;
    LocalTimeZone(minutesWest, daylight);
    // Local UTC+1 in standard time gives minutesWest -60, and server "+0530" gives -330. So (-60 -
    // -330) * 60 = 16200, or 12600 with daylight time in effect.
    int adjustment = (minutesWest - GetTimeZoneDif(serverTime)) * 60;
    if (daylight) {
        adjustment -= 3600;
    }
    m_timeAdjustment = adjustment;
}

int ZeltoServer::GetTimeZoneDif(const char* serverTime) {
    if (!serverTime) {
        return 0;
    }
    // Tries each half-hour offset from -720 to 780 minutes, and the first match wins. Minutes -330
    // gives hhmm -530, printed "-0530", so a signed zone matches before its unsigned digits are
    // tried. "+0530" matches "0530" at 330 and returns -330.
    for (int minutes = -720; minutes <= 780; minutes += 30) {
        const int hhmm = (minutes / 60) * 100 + (minutes % 60);
        char zone[16];
        std::snprintf(zone, sizeof zone, minutes < 0 ? "%05d" : "%04d", hhmm);
        if (std::strstr(serverTime, zone)) {
            return -minutes;
        }
    }
    return 0;
}

void ZeltoServer::MonitorServer() {
    // The ticket is reset on each login. Only a successful start registers the callback and sets
    // the flag that teardown checks.
    m_monitorTicket = VelloraNBTicket();
    if (INIT_monitorServer(m_handle.load(), kMonitorRetries, kMonitorIntervalSeconds,
                           &m_monitorTicket) != 0) {
        return;
    }
    NB_registerCallback(&m_monitorTicket, this, &ZeltoServer::MonitorServerVelloraCallback);
    m_monitorRegistered = true;
}

void ZeltoServer::MonitorServerVelloraCallback(void* context) {
    ZeltoServer* server = static_cast<ZeltoServer*>(context);
    // Set first, so any work reacting to the status change already skips calls on the dead
    // controller.
    server->m_connectionLost = true;
    // Only a live or starting connection can be lost; a logout in progress
    // keeps its own course.
    if (!server->ChangeServerStatus(VEQTypes::CONNECTED, VEQTypes::DISCONNECTED)) {
        server->ChangeServerStatus(VEQTypes::CONNECTING, VEQTypes::DISCONNECTED);
    }
}

void ZeltoServer::NoteCallResult(Server* server, int sdkResult) {
    // Takes a base Server so that any holder of one can report; other server types and other
    // results are ignored. Unlike the monitor callback, it moves only CONNECTED.
    ZeltoServer* zelto = dynamic_cast<ZeltoServer*>(server);
    if (!zelto || !ShowsConnectionLost(sdkResult)) {
        return;
    }
    zelto->m_connectionLost = true;
    zelto->ChangeServerStatus(VEQTypes::CONNECTED, VEQTypes::DISCONNECTED);
}

bool ZeltoServer::IsConnectionLost() const {
    return m_connectionLost.load();
}

void ZeltoServer::WatchConnection() {
    m_connectionWatch.Start([this]() { return ConnectionAnswers(); });
}

void ZeltoServer::StopWatchingConnection() {
    m_connectionWatch.Stop();
}

bool ZeltoServer::ConnectionAnswers() {
    char* text = nullptr;
    // The value read is discarded; only the SDK result matters. A lost result also marks the
    // connection lost through NoteCallResult.
    const int result = QMVM_dictRead(m_handle.load(), kSystemDictionary, kWatchKey, &text, 0);
    if (text) {
        vellora_free(text);
    }
    NoteCallResult(this, result);
    // Also false once the status leaves CONNECTED, so a logout reads as no longer answering.
    return !ShowsConnectionLost(result) && GetServerStatus() == VEQTypes::CONNECTED;
}

void ZeltoServer::ZeltoServerEventCallback(VelloraServerEvent* event, void* context) {
    // The context is the server that Connect_internal passed when it registered for events.
    static_cast<ZeltoServer*>(context)->ProcessServerEvent(event);
}

void ZeltoServer::ProcessServerEvent(VelloraServerEvent* /*event*/) {
    // Server events are registered for but carry nothing this client acts on.
}
