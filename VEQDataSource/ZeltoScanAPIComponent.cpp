/*
 * Scan component for one Zelto controller connection. Construction maps the SDK handle to the
 * server, then Initialize reads scan attributes and features to build the attribute utility,
 * capability and authenticator, and subscribes to events and alerts. SDK callbacks find the
 * component through that map, copy the event and queue it on the server's pool. There
 * ProcessScanEvent_internal updates the last-event record, page counter, scan-ended flag and
 * mailboxes, then fires the signals. InitiateScan resets that state, starts a scan, waits for its
 * first event and, unless left open, finishes it and waits for its end.
 */
#include "ZeltoScanAPIComponent.h"

#include <algorithm>
#include <chrono>

#include <wx/intl.h>

#include "LocaleComponent.h"
#include "Logger.h"
#include "ScanAttributeUtil.h"
#include "SdkText.h"
#include "ServerHandleToServerMap.h"
#include "ZeltoEngineServerMailbox.h"
#include "ZeltoScannerCapability.h"
#include "ZeltoServer.h"
#include "ZeltoServerAuthenticator.h"
#include "ZeltoServerMailBox.h"

using sdktext::FromUTF8;

namespace {

// How often a scan wait looks whether the connection is still there.
const std::chrono::milliseconds kEndWaitSlice(200);

// Name and value lists of the SDK as an ordered map; a later equal name wins.
std::map<wxString, wxString> ToMap(char** names, char** values, long count) {
    // Stops at count, or at once when either list pointer is null. An entry whose name is null is
    // skipped, so nameless entries never reach the map.
    std::map<wxString, wxString> map;
    for (long i = 0; i < count && names && values; ++i) {
        if (names[i]) {
            map[FromUTF8(names[i])] = FromUTF8(values[i]);
        }
    }
    return map;
}

// The four event kinds after which a scan is over. ProcessScanEvent_internal then clears
// m_scanActive and stops the connection watch; PAGE_SCANNED, DELETED and the rest leave the scan
// running.
bool EndsScan(int sdkType) {
    return sdkType == VELLORA_SCAN_EVENT_CREATED || sdkType == VELLORA_SCAN_EVENT_CANCELLED ||
           sdkType == VELLORA_SCAN_EVENT_FAILED || sdkType == VELLORA_SCAN_EVENT_TIMEOUT;
}

}  // namespace

// m_lastEventType starts at -1, the value InitiateScan's wait reads as "no event yet".
ZeltoScanAPIComponent::ZeltoScanAPIComponent(ZeltoServer* server)
    : m_server(server),
      m_handle(server->GetServerhandle()),
      m_eventTicket(),
      m_eventsRegistered(false),
      m_alertTicket(),
      m_alertsRegistered(false),
      m_currentJobId(0),
      m_lastEventType(-1),
      m_lastEventJobId(0),
      m_waitingForFirstEvent(false),
      m_scanActive(false),
      m_pageCounter(0),
      m_scanEnded(false) {
    // Registered before Initialize subscribes, so ComponentForHandle can map this handle back to
    // the server when callbacks arrive.
    ServerHandleToServerMap::Add(m_handle, server);
    Initialize();
}

// Each subscription is cancelled only if Initialize made it. The handle is removed from the map
// afterwards, after which ComponentForHandle no longer finds this server for it.
ZeltoScanAPIComponent::~ZeltoScanAPIComponent() {
    if (m_eventsRegistered) {
        NB_cancel_block_destroy(&m_eventTicket);
    }
    if (m_alertsRegistered) {
        NB_cancel_block_destroy(&m_alertTicket);
    }
    ServerHandleToServerMap::Remove(m_handle);
}

void ZeltoScanAPIComponent::Initialize() {
    // Made before any early return, with empty name and password, so the default mailbox is set
    // even when the attribute query below fails.
    m_defaultMailbox = std::make_shared<ZeltoServerMailBox>(m_server, wxString(), wxString());
    m_attributeUtil = std::make_shared<ScanAttributeUtil>(m_server);

    ScanAttributes* list = nullptr;
    // On failure the capability, authenticator and subscriptions stay unset. GetScannerCapability
    // and GetAuthenticator then return null, and this component registers no callbacks.
    if (SCAN_serverAttributes(m_server->GetSessionHandle(), &list) != 0 || !list) {
        return;
    }
    // The lists are converted into the map first and only then freed with the SDK's functions,
    // each only when present; the record itself goes back through vellora_free.
    const std::map<wxString, wxString> attributes = ToMap(list->names, list->values, list->count);
    if (list->names) {
        freeStringList(list->names, static_cast<int>(list->count));
    }
    if (list->values) {
        freeStringList(list->values, static_cast<int>(list->count));
    }
    vellora_free(list);

    std::map<wxString, wxString> features;
    char** names = nullptr;
    char** values = nullptr;
    int count = 0;
    // A failed feature query is not fatal: features stay empty and the capability is built from
    // the attributes alone.
    if (FEAT_getFeatureList(m_handle, &names, &values, &count, 0) == 0) {
        features = ToMap(names, values, count);
        if (names) {
            freeStringList(names, count);
        }
        if (values) {
            freeStringList(values, count);
        }
    }

    m_attributeUtil->SetAllScanAttributes(attributes);
    m_attributeUtil->SetServerFeatures(features);
    // The capability needs both maps, and the authenticator is built on the capability, so this
    // order matters.
    m_capability = std::make_shared<ZeltoScannerCapability>(m_server, attributes, features);
    m_authenticator = std::make_shared<ZeltoServerAuthenticator>(m_server, m_capability);

    // Subscribed last, after every member the handlers read is set. The flags record success so
    // the destructor cancels only subscriptions that exist.
    m_eventsRegistered =
        SCAN_getEventsEx(m_handle, &ZeltoScanAPIComponent::ZeltoServerScanEventCallback,
                         &m_eventTicket) == 0;
    m_alertsRegistered =
        SCAN_getAlertEvents(m_handle, &ZeltoScanAPIComponent::ZeltoServerScanAlertEventCallback,
                            &m_alertTicket) == 0;
}

std::shared_ptr<ScannerCapability> ZeltoScanAPIComponent::GetScannerCapability() {
    return m_capability;
}

std::shared_ptr<ServerAuthenticator> ZeltoScanAPIComponent::GetAuthenticator() {
    return m_authenticator;
}

std::shared_ptr<ScanAttributeUtil> ZeltoScanAPIComponent::GetScanAttributeUtil() {
    return m_attributeUtil;
}

std::shared_ptr<MailBox> ZeltoScanAPIComponent::GetDefaultMailBox() {
    std::lock_guard<std::mutex> lock(m_mailboxMutex);
    return m_defaultMailbox;
}

void ZeltoScanAPIComponent::SetCurrentMailBox(std::shared_ptr<MailBox> mailbox) {
    std::lock_guard<std::mutex> lock(m_mailboxMutex);
    m_currentMailbox = std::move(mailbox);
}

std::shared_ptr<MailBox> ZeltoScanAPIComponent::GetCurrentMailbox() {
    std::lock_guard<std::mutex> lock(m_mailboxMutex);
    return m_currentMailbox;
}

// Null when no mailbox with this server-side id was cached by OpenMailBox yet.
std::shared_ptr<MailBox> ZeltoScanAPIComponent::CachedMailBox(const wxString& id) {
    std::lock_guard<std::mutex> lock(m_mailboxMutex);
    const auto found = m_mailboxCache.find(id);
    return found == m_mailboxCache.end() ? nullptr : found->second;
}

// Drops the failure reason: callers get null for a refusal and for any other failure alike.
std::shared_ptr<MailBox> ZeltoScanAPIComponent::GetMailBox(const wxString& mailboxName,
                                                           const wxString& mailboxPassword) {
    MailboxFailure failure = MailboxFailure::NONE;
    return OpenMailBox(mailboxName, mailboxPassword, failure);
}

std::shared_ptr<MailBox> ZeltoScanAPIComponent::OpenMailBox(const wxString& mailboxName,
                                                            const wxString& mailboxPassword,
                                                            MailboxFailure& failure) {
    // With no authenticator (after a failed Initialize) no password is checked, so the result is
    // FAILED rather than REFUSED.
    ZeltoServerAuthenticator* authenticator =
        dynamic_cast<ZeltoServerAuthenticator*>(m_authenticator.get());
    const int checked =
        authenticator ? authenticator->AuthenticateMilboxNamePassword(mailboxName, mailboxPassword)
                      : static_cast<int>(ServerAuthenticator::FAILED);
    // Example: REFUSED from the server becomes MailboxFailure::REFUSED; any other non-accepted
    // result, such as FAILED, becomes MailboxFailure::FAILED.
    if (checked != ServerAuthenticator::ACCEPTED) {
        failure = checked == ServerAuthenticator::REFUSED ? MailboxFailure::REFUSED
                                                          : MailboxFailure::FAILED;
        return nullptr;
    }
    failure = MailboxFailure::NONE;
    // The cache is keyed by the server's id for the mailbox, not by the name passed in, so callers
    // that resolve to the same id share one object and its signals.
    const wxString id = authenticator->GetMailboxID(mailboxName);
    // A hit is refreshed before it is returned, so each later open sees the current job list.
    if (const std::shared_ptr<MailBox> cached = CachedMailBox(id)) {
        cached->RefreshAvailableScannedJobs();
        return cached;
    }
    // Made outside the lock: its first listing asks the server.
    const std::shared_ptr<ZeltoServerMailBox> mailbox =
        std::make_shared<ZeltoServerMailBox>(m_server, id, mailboxPassword);
    mailbox->SetMailBoxDisplayName(mailboxName);
    std::lock_guard<std::mutex> lock(m_mailboxMutex);
    // A caller that raced this one keeps the object it got first.
    return m_mailboxCache.emplace(id, mailbox).first->second;
}

std::shared_ptr<MailBox> ZeltoScanAPIComponent::GetMailBox(const wxString& mailboxName,
                                                           const wxString& mailboxPassword,
                                                           const wxString& userName,
                                                           const wxString& userPassword) {
    // Without a capability or engine-box support, the user name and password are ignored and the
    // cached mailbox path is used.
    if (!m_capability || !m_capability->CanServerSupportEngineBox()) {
        return GetMailBox(mailboxName, mailboxPassword);
    }
    // Any non-zero check result, refused or failed alike, yields null. Engine boxes are not
    // cached: each call builds a new one and lists its jobs.
    if (!m_authenticator ||
        m_authenticator->AuthenticateMailboxNamePasswordForUser(userName, userPassword, mailboxName,
                                                                mailboxPassword) != 0) {
        return nullptr;
    }
    const std::shared_ptr<ZeltoEngineServerMailbox> mailbox =
        std::make_shared<ZeltoEngineServerMailbox>(m_server, userName, userPassword, mailboxName,
                                                   mailboxPassword);
    mailbox->RefreshAvailableScannedJobs();
    return mailbox;
}

int ZeltoScanAPIComponent::InitiateScan(const VEQTypes::ScanInitiateAttributes& attributes,
                                        int& jobId, bool leaveOpen) {
    const wxString address = m_server->GetIP();
    const ScanAttributeUtil::ScanAttributesPtr list(
        m_attributeUtil->MakeVelloraScanInitiateAttributes(attributes));
    {
        // Cleared under its own mutex before the scan starts, so this reset cannot overwrite an
        // ending event of the new scan.
        std::lock_guard<std::mutex> lock(m_endMutex);
        m_scanEnded = false;
    }
    // Reset before the scan starts, so that its first event cannot be lost.
    {
        std::lock_guard<std::mutex> lock(m_firstEventMutex);
        m_lastEventType = -1;
        m_lastEventJobId = 0;
    }
    // m_scanActive true lets the event handler pass this scan's events to the signal, and
    // m_waitingForFirstEvent makes it notify the wait below.
    m_pageCounter = 0;
    m_currentJobId = -1;
    m_waitingForFirstEvent = true;
    m_scanActive = true;

    int newJobId = -1;
    const int result = SCAN_initiateScan(m_server->GetSessionHandle(), list.get(), &newJobId, 0);
    // Example: VELLORA_BUSY maps to SCAN_REFUSED_BUSY (2), and any other non-zero code to
    // SCAN_FAILED (1). On this path jobId is left untouched.
    if (result != 0) {
        VEQLOG(Debug) << address << " Scan Initiate Failed with error code " << result;
        m_scanActive = false;
        m_waitingForFirstEvent = false;
        return result == VELLORA_BUSY ? SCAN_REFUSED_BUSY : SCAN_FAILED;
    }
    // Published before any waiting, so a CancelScan from another thread targets this job.
    m_currentJobId = newJobId;
    // Until its end the scan only waits for the controller's events.
    m_server->WatchConnection();
    VEQLOG(Debug) << address << " Scan initiated with attributes  [" << attributes.m_scanSource.m_name
                  << "::" << attributes.m_scanSource.m_value << ", " << attributes.m_pageSize.m_name
                  << "::" << attributes.m_pageSize.m_value << ", " << attributes.m_resolution.m_name
                  << "::" << attributes.m_resolution.m_value << ", "
                  << attributes.m_sidesToScan.m_name << "::" << attributes.m_sidesToScan.m_value
                  << ", " << attributes.m_colorMode.m_name << "::" << attributes.m_colorMode.m_value
                  << ", " << attributes.m_orientation.m_name << "::"
                  << attributes.m_orientation.m_value << " ]";
    {
        // In slices, so that a connection found lost meanwhile ends the wait.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kFirstEventWaitSeconds);
        std::unique_lock<std::mutex> lock(m_firstEventMutex);
        // The predicate holds once any event was recorded, or one for this job id. Each slice
        // lasts at most 200 ms, and the loop ends on the predicate, the 10-second deadline, or a
        // lost connection. Example: with no event and a live connection, about 50 slices pass, and
        // the call then simply goes on.
        while (!m_firstEventCondition.wait_until(
                   lock, std::min(end, std::chrono::steady_clock::now() + kEndWaitSlice),
                   [this, newJobId]() { return m_lastEventType != -1 || m_lastEventJobId == newJobId; }) &&
               std::chrono::steady_clock::now() < end && !m_server->IsConnectionLost()) {
        }
    }
    // With leaveOpen false the scan is finished at once, and the call blocks until an ending event
    // or loss of connection, then refreshes the mailbox holding the job. A failed SCAN_finish is
    // only logged.
    if (!leaveOpen) {
        const int finished = SCAN_finish(m_server->GetSessionHandle(), newJobId, 0);
        if (finished == 0) {
            WaitForScanEnd();
            UpdateMailbox(newJobId);
        } else {
            VEQLOG(Debug) << address << " SCAN_finish failed with code " << finished;
        }
    }
    jobId = newJobId;
    m_waitingForFirstEvent = false;
    // Checked only after jobId was assigned, so a caller can receive 0 or -1 there together with
    // SCAN_FAILED.
    if (newJobId == -1 || newJobId == 0) {
        VEQLOG(Debug) << address << " Scan Initiate failed, returned id is " << newJobId;
        return SCAN_FAILED;
    }
    return SCAN_STARTED;
}

// Waits in 200 ms slices, so a server that stops being CONNECTED ends the wait even though no
// ending event will come. A timed-out or spurious wake just rechecks both conditions.
void ZeltoScanAPIComponent::WaitForScanEnd() {
    std::unique_lock<std::mutex> lock(m_endMutex);
    while (!m_scanEnded) {
        m_endCondition.wait_for(lock, kEndWaitSlice);
        if (m_server->GetServerStatus() != VEQTypes::CONNECTED) {
            return;
        }
    }
}

bool ZeltoScanAPIComponent::CancelScan() {
    if (m_server->IsConnectionLost()) {
        return false;  // nothing more is asked of a controller that stopped answering
    }
    // Cancels the job recorded by the last InitiateScan. The result is also handed to
    // ZeltoServer::NoteCallResult, and only 0 counts as success.
    const int result = SCAN_cancelScan(m_server->GetSessionHandle(), m_currentJobId.load(), 0, 0);
    ZeltoServer::NoteCallResult(m_server, result);
    return result == 0;
}

void ZeltoScanAPIComponent::UpdateMailbox(int jobId) {
    // Both mailboxes are fetched under the mailbox mutex but queried outside it, so the lock is
    // not held during IsJobInMailbox or a refresh.
    const std::shared_ptr<MailBox> defaultMailbox = GetDefaultMailBox();
    if (defaultMailbox && defaultMailbox->IsJobInMailbox(jobId)) {
        defaultMailbox->RefreshAvailableScannedJobs();
        return;
    }
    const std::shared_ptr<MailBox> current = GetCurrentMailbox();
    if (current && current->IsJobInMailbox(jobId)) {
        current->RefreshAvailableScannedJobs();
    }
}

void ZeltoScanAPIComponent::MarkScanEnded() {
    // The flag is set under m_endMutex before notifying, so a WaitForScanEnd between its check and
    // its wait cannot miss the change.
    std::lock_guard<std::mutex> lock(m_endMutex);
    m_scanEnded = true;
    m_endCondition.notify_all();
}

std::shared_ptr<ZeltoScanAPIComponent> ZeltoScanAPIComponent::ComponentForHandle(
    VelloraServerHandle* handle) {
    // A handle that was never registered, or was already removed, yields null, and the callback is
    // dropped.
    Server* server = ServerHandleToServerMap::Find(handle);
    if (!server) {
        return nullptr;
    }
    const std::shared_ptr<ZeltoScanAPIComponent> component =
        std::dynamic_pointer_cast<ZeltoScanAPIComponent>(server->GetScanAPI());
    // After a new login the server's component serves another handle.
    return component && component->m_handle == handle ? component : nullptr;
}

void ZeltoScanAPIComponent::ZeltoServerScanEventCallback(VelloraScanEventEx* event) {
    if (!event) {
        return;
    }
    // Static entry point for the SDK: null events are ignored, and events whose handle maps to no
    // live component go nowhere.
    if (const std::shared_ptr<ZeltoScanAPIComponent> component = ComponentForHandle(event->server)) {
        component->ProcessScanEvent(event);
    }
}

void ZeltoScanAPIComponent::ZeltoServerScanAlertEventCallback(VelloraScanAlert* alert) {
    if (!alert) {
        return;
    }
    if (const std::shared_ptr<ZeltoScanAPIComponent> component = ComponentForHandle(alert->server)) {
        component->ProcessScanAlertEvent(alert);
    }
}

void ZeltoScanAPIComponent::ProcessScanEvent(VelloraScanEventEx* event) {
    // Empty when no shared_ptr owns the component any more, and then the event is dropped. The
    // queued task holds self, which keeps the component alive until the task has run.
    const std::shared_ptr<ZeltoScanAPIComponent> self = weak_from_this().lock();
    if (!self) {
        return;
    }
    // Copied here because the task runs later on the pool. The shared_ptr frees the copy with the
    // matching delete function once the task lets go of it.
    const std::shared_ptr<VelloraUtil::VEQVelloraScanEventEx> copy(
        VelloraUtil::MakeVEQVelloraScanEventEx(event), &VelloraUtil::DeleteVEQVelloraScanEventEx);
    m_eventQueue.Post(m_server->GetPool(), self,
                      [this, copy]() { ProcessScanEvent_internal(copy.get()); });
}

void ZeltoScanAPIComponent::ProcessScanAlertEvent(VelloraScanAlert* alert) {
    const std::shared_ptr<ZeltoScanAPIComponent> self = weak_from_this().lock();
    if (!self) {
        return;
    }
    // FreeVelloraScanAlert takes a pointer to the pointer, hence the lambda deleter instead of the
    // function itself.
    VelloraScanAlert* raw = VelloraUtil::CopyVelloraScanAlert(alert);
    const std::shared_ptr<VelloraScanAlert> copy(
        raw, [](VelloraScanAlert* a) { VelloraUtil::FreeVelloraScanAlert(&a); });
    m_eventQueue.Post(m_server->GetPool(), self,
                      [this, copy]() { ProcessScanAlertEvent_internal(copy.get()); });
}

// The copy stays its caller's to free.
void ZeltoScanAPIComponent::ProcessScanEvent_internal(VelloraUtil::VEQVelloraScanEventEx* copy) {
    {
        // Every event is recorded, whatever its type or job, and any type other than -1 satisfies
        // InitiateScan's wait predicate.
        std::lock_guard<std::mutex> lock(m_firstEventMutex);
        m_lastEventType = copy->type;
        m_lastEventJobId = copy->jobId;
    }
    // The notify is sent only while InitiateScan waits; an event recorded earlier still satisfies
    // a later wait's predicate at once.
    if (m_waitingForFirstEvent) {
        m_firstEventCondition.notify_all();
    }

    const wxString address = m_server->GetIP();
    int type = VEQScanEvent::NOT_PASSED_ON;
    // The SDK type is mapped onto VEQScanEvent::Type. Kinds not listed keep NOT_PASSED_ON and
    // reach no signal.
    switch (copy->type) {
        case VELLORA_SCAN_EVENT_CREATED:
            VEQLOG(Debug) << address << " Scan Created with id " << copy->jobId;
            type = VEQScanEvent::CREATED;
            // The mailbox holding the new job is refreshed before MarkScanEnded releases
            // WaitForScanEnd.
            UpdateMailbox(copy->jobId);
            MarkScanEnded();
            break;
        case VELLORA_SCAN_EVENT_DELETED: {
            VEQLOG(Debug) << address << " Scan deleted with id " << copy->jobId;
            type = VEQScanEvent::DELETED;
            // Both mailboxes are refreshed, each only when present, without checking which one
            // held the job.
            if (const std::shared_ptr<MailBox> current = GetCurrentMailbox()) {
                current->RefreshAvailableScannedJobs();
            }
            if (const std::shared_ptr<MailBox> defaultMailbox = GetDefaultMailBox()) {
                defaultMailbox->RefreshAvailableScannedJobs();
            }
            break;
        }
        case VELLORA_SCAN_EVENT_CANCELLED:
            VEQLOG(Debug) << address << " Scan cancelled with id " << copy->jobId;
            type = VEQScanEvent::CANCELLED;
            MarkScanEnded();
            break;
        case VELLORA_SCAN_EVENT_FAILED:
            VEQLOG(Debug) << address << " Scan failed with id " << copy->jobId;
            type = VEQScanEvent::FAILED;
            MarkScanEnded();
            break;
        case VELLORA_SCAN_EVENT_5:
            type = VEQScanEvent::SERVER_EVENT_5;
            break;
        case VELLORA_SCAN_EVENT_TIMEOUT:
            VEQLOG(Debug) << address << " Scan timeout with id " << copy->jobId;
            type = VEQScanEvent::TIMED_OUT;
            MarkScanEnded();
            break;
        case VELLORA_SCAN_EVENT_CONFIG_CHANGED: {
            VEQLOG(Debug) << address << " Scan config changed ";
            // Only the alert text tells callers; no scan event follows it.
            const bool enabled = m_capability && m_capability->IsVeqoraEnabled();
            // When the capability reports the feature enabled, an empty text is sent; otherwise
            // the translated request from the "veq" catalog is sent.
            m_alertSignal(enabled ? wxString()
                                  : wxGetTranslation("Please enable Veqora from copier.", "veq"));
            break;
        }
        case VELLORA_SCAN_EVENT_PAGE_SCANNED:
            type = VEQScanEvent::PAGE_SCANNED;
            // InitiateScan resets the counter, so m_pageCount counts pages of the current scan.
            // Example: the third PAGE_SCANNED event carries 3.
            ++m_pageCounter;
            break;
        default:
            break;
    }

    // Events arriving while no scan is active, before InitiateScan or after an ending event, are
    // recorded but not signalled. The ending event itself still goes out, because m_scanActive is
    // cleared only after the signal.
    if (type != VEQScanEvent::NOT_PASSED_ON && m_scanActive) {
        VEQScanEvent event;
        event.m_serverAddress = address;
        event.m_type = type;
        event.m_jobId = copy->jobId;
        event.m_pageCount = m_pageCounter;
        m_scanEventSignal(event);
    }
    // StopWatchingConnection pairs with the WatchConnection call in InitiateScan.
    if (EndsScan(copy->type)) {
        m_scanActive = false;
        m_server->StopWatchingConnection();
    }
}

// The copy stays its caller's to free.
void ZeltoScanAPIComponent::ProcessScanAlertEvent_internal(VelloraScanAlert* copy) {
    // Only locale-key alerts that carry text are passed on; every other alert is dropped.
    if (copy->kind != VELLORA_ALERT_KIND_LOCALE_KEY || !copy->text) {
        return;
    }
    // The key is read by its length, not up to a terminating null.
    const wxString key = wxString::FromUTF8(copy->text, static_cast<std::size_t>(copy->length));
    const std::shared_ptr<LocaleComponent> locale = m_server->GetLocaleComponent();
    // Without a locale component, the raw key is what the alert signal carries.
    m_alertSignal(locale ? locale->GetLocalizedString(key) : key);
}
