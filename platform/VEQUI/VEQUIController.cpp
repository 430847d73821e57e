/*
 * Runs the scan panel's work against a controller. Each public call checks that no activity runs,
 * sets one through SetActivity, and hands any network wait to m_worker. The worker's lambda copies
 * what it needs and posts a result through m_dispatcher to an On...Result handler on the
 * user-interface thread. Each handler compares the generation it captured with m_generation, which
 * SetActivity bumps on every change, so an answer to a cancelled or finished activity is dropped.
 * Signals from the server, the scan component and the mailboxes are connected in the Link
 * functions and re-posted the same way. ReleaseServerLinks and ReleaseMailboxLinks cut those
 * signals before the shared pointers are let go.
 */
#include "VEQUIController.h"

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include <wx/event.h>
#include <wx/intl.h>

#include "Logger.h"
#include "ScannerCapability.h"
#include "VEQConfig.h"
#include "VEQDataSource.h"
#include "ZeltoServersDiscoverer.h"

namespace {

// How long one discovery listens for answers.
constexpr std::chrono::milliseconds kDiscoveryTime(3000);

// Gives a copy of the mailbox's job list, or an empty list when the mailbox returns none, so
// callers never hold the mailbox's own list.
std::vector<VEQTypes::VEQScannedJob> CopyJobs(MailBox& mailbox) {
    auto jobs = mailbox.GetAvailableScannedJobs();
    return jobs ? *jobs : std::vector<VEQTypes::VEQScannedJob>();
}

// Whether a failed call left the server without its connection (the data
// source marks a connection lost when a call goes unanswered).
bool ConnectionLost(const std::shared_ptr<Server>& server) {
    // A null server counts as not lost, so callers without a server report a plain failure instead
    // of a lost connection.
    return server && server->GetServerStatus() != VEQTypes::CONNECTED;
}

// The discoverer's fields are fixed-size char arrays that may fill up without a terminator;
// strnlen stops at size, so a 16-byte field with no zero byte yields 16 characters and nothing
// past the array is read.
wxString FixedText(const char* field, size_t size) {
    return wxString::FromUTF8(field, strnlen(field, size));
}

// Runs on the worker after a successful login: the server is added to the recent list only if its
// ip is not there yet, but it always becomes the current server; without a config nothing is
// stored.
void RememberServer(const Server::ServerInfo& info, const wxString& ip) {
    std::shared_ptr<VEQConfig> config = VEQDataSource::Get().GetConfig();
    if (!config) {
        return;
    }
    VEQConfig::VEQConfigServerEntry entry{ip, info.m_name, info.m_model};
    if (!config->isServerAvailableInRecent(ip)) {
        config->AddToRecentServer(entry);
    }
    config->SetCurrentServer(entry);
}

}  // namespace

// m_pluginMode is read once here, so the choice between starting a scan on the worker or on the
// user-interface thread stays fixed for the controller's life.
VEQUIController::VEQUIController(std::shared_ptr<IPlugin> plugin, wxEvtHandler* uiTarget,
                                 Listener& listener,
                                 std::pair<bool, VEQTypes::FileFormat> forcedFormat)
    : m_plugin(std::move(plugin)),
      m_listener(listener),
      m_dispatcher(uiTarget),
      m_forcedFormat(forcedFormat),
      m_pluginMode(m_plugin->IsPluginMode()),
      m_stopDiscovery(std::make_shared<std::atomic<bool>>(false)) {}

// m_closing is set first so that a worker task whose InitScan succeeds after this point cancels
// the scan instead of posting its result. The discovery loop sees m_stopDiscovery within one 50 ms
// poll.
VEQUIController::~VEQUIController() {
    m_closing = true;
    m_dispatcher.Detach();
    m_stopDiscovery->store(true);
    ReleaseServerLinks();
}

// Every change bumps m_generation, including the change back to NONE. Example: Connect moves it
// from 4 to 5 and captures 5; a Cancel finishes and moves it to 6, so the late OnConnectResult(5)
// is ignored.
void VEQUIController::SetActivity(Activity activity) {
    m_activity = activity;
    ++m_generation;
    m_listener.OnActivityChanged(activity);
}

// The held events and the download id are cleared before the activity returns to NONE, so the next
// activity starts clean. Because OnActivityChanged(NONE) comes before OnOperationFinished, a
// listener that starts a new operation from that callback is accepted.
void VEQUIController::Finish(Operation operation, Outcome outcome, const wxString& message) {
    m_heldScanEvents.clear();
    m_downloadJobId = 0;
    SetActivity(Activity::NONE);
    m_listener.OnOperationFinished(operation, outcome, message);
}

// Maps the running activity to the operation reported to the listener; with no activity it does
// nothing, so callers may use it unconditionally.
void VEQUIController::FinishActivity(Outcome outcome, const wxString& message) {
    switch (m_activity) {
    case Activity::NONE:
        break;
    case Activity::CONNECTING:
        Finish(Operation::CONNECT, outcome, message);
        break;
    case Activity::OPENING_MAILBOX:
        Finish(Operation::OPEN_MAILBOX, outcome, message);
        break;
    case Activity::REFRESHING:
        Finish(Operation::REFRESH, outcome, message);
        break;
    case Activity::DELETING_JOB:
        Finish(Operation::DELETE_JOB, outcome, message);
        break;
    case Activity::SCANNING:
        Finish(Operation::SCAN, outcome, message);
        break;
    case Activity::RETRIEVING:
        Finish(Operation::RETRIEVE, outcome, message);
        break;
    }
}

// The m_connected guard makes a second report of the same loss, for example a status signal after
// a failed call, do nothing.
void VEQUIController::LoseConnection() {
    if (!m_connected) {
        return;
    }
    VEQLOG(Debug) << "Connection to " << m_server->GetIP() << " lost";
    const wxString message =
        wxString::Format(_("%s did not answer or closed the connection."), m_serverLabel);
    // The activity is finished while m_server still exists, and the links are released only
    // afterwards.
    FinishActivity(Outcome::FAILED, message);  // what opens or arrives late is dropped
    ReleaseServerLinks();
    m_listener.OnConnectionLost(message);
}

// Signals are disconnected before the pointer is reset, so no save or refresh notification from
// the old mailbox reaches the handlers afterwards.
void VEQUIController::ReleaseMailboxLinks() {
    m_mailboxSaveLink.disconnect();
    m_mailboxRefreshLink.disconnect();
    m_mailbox.reset();
}

// The mailbox goes first, then the scan component's and server's links and pointers; m_connected
// drops last, which also makes a later LoseConnection a no-op.
void VEQUIController::ReleaseServerLinks() {
    ReleaseMailboxLinks();
    m_defaultSaveLink.disconnect();
    m_scanEventLink.disconnect();
    m_alertLink.disconnect();
    m_statusLink.disconnect();
    m_defaultMailbox.reset();
    m_scanAPI.reset();
    m_server.reset();
    m_connected = false;
}

// ---- Connection -----------------------------------------------------------------

bool VEQUIController::Connect(const wxString& address) {
    // Surrounding blanks are trimmed on both sides ("  host  " becomes "host"); an empty result or
    // a running activity refuses the call. Any previous server is released before the new login
    // starts.
    const wxString ip = wxString(address).Trim(true).Trim(false);
    if (m_activity != Activity::NONE || ip.empty()) {
        return false;
    }
    ReleaseServerLinks();
    SetActivity(Activity::CONNECTING);
    const unsigned generation = m_generation;
    std::shared_ptr<IPlugin> plugin = m_plugin;
    UiDispatcher dispatcher = m_dispatcher;
    const auto forcedFormat = m_forcedFormat;
    // The lambda captures copies of the plug-in, dispatcher and format, so the worker reads no
    // member that the user-interface thread may change meanwhile.
    m_worker.Post([this, plugin, dispatcher, ip, generation, forcedFormat]() {
        ConnectResult result;
        result.m_ip = ip;
        result.m_connected = plugin->SetServer(ip);
        result.m_server = plugin->GetServer();
        if (result.m_connected && result.m_server) {
            Server& server = *result.m_server;
            const Server::ServerInfo info = server.GetServerInfo();
            result.m_details.m_ip = server.GetIP();
            // The name falls back to the server's own name when the info carries none; the label
            // falls back to the bare ip when both are empty.
            result.m_details.m_name = info.m_name.empty() ? server.GetName() : info.m_name;
            result.m_details.m_model = info.m_model;
            result.m_details.m_label =
                result.m_details.m_name.empty()
                    ? result.m_details.m_ip
                    : wxString::Format("%s (%s)", result.m_details.m_name, result.m_details.m_ip);
            result.m_scanAPI = server.GetScanAPI();
            std::shared_ptr<ScannerCapability> capability =
                result.m_scanAPI ? result.m_scanAPI->GetScannerCapability() : nullptr;
            if (capability) {
                result.m_details.m_scanOptions =
                    ScanSettingOptions::FromCapability(*capability, forcedFormat);
            }
            // Scans are offered only when the server supports them, a capability was returned and
            // that capability reports Veqora enabled.
            result.m_details.m_scanSupported =
                server.IsScanSupported() && capability && capability->IsVeqoraEnabled();
            result.m_details.m_sizeColumnHidden =
                server.IsMailboxColumnHidden(Server::MAILBOX_COLUMN_SIZE);
            RememberServer(info, server.GetIP());
        }
        dispatcher.Post([this, generation, result]() { OnConnectResult(generation, result); });
    });
    return true;
}

// On success the activity simply returns to NONE without Finish, so a completed connect reports
// through OnConnected alone and not through OnOperationFinished.
void VEQUIController::OnConnectResult(unsigned generation, const ConnectResult& result) {
    if (generation != m_generation) {
        return;
    }
    SetActivity(Activity::NONE);
    if (!result.m_connected || !result.m_server) {
        VEQLOG(Debug) << "Connection to " << result.m_ip << " failed";
        m_listener.OnConnectFailed(result.m_ip);
        return;
    }
    VEQLOG(Debug) << "Connected to " << result.m_ip;
    m_server = result.m_server;
    m_serverLabel = result.m_details.m_label;
    m_connected = true;
    LinkServer(m_server);
    if (result.m_scanAPI) {
        LinkScanComponent(result.m_scanAPI);
    }
    m_listener.OnConnected(result.m_details);
}

// Without a server there is nothing to end and false is returned.
bool VEQUIController::Disconnect() {
    if (!m_server) {
        return false;
    }
    Cancel();
    // A download stopped on the controller reports its end later, unheard once
    // the links go, so it ends here.
    FinishActivity(Outcome::CANCELLED, wxString());
    // The pointer is kept because ReleaseServerLinks resets m_server. Disconnecting after the
    // links are gone keeps the server's own status signal from turning the logout into a lost
    // connection; the listener is told DISCONNECTED directly.
    std::shared_ptr<Server> server = m_server;
    ReleaseServerLinks();
    server->Disconnect(true);
    m_listener.OnServerStatusChanged(VEQTypes::DISCONNECTED);
    return true;
}

void VEQUIController::LinkServer(const std::shared_ptr<Server>& server) {
    UiDispatcher dispatcher = m_dispatcher;
    // The raw pointer is captured only to compare identities later; the lambda holds no ownership
    // of the server.
    Server* raw = server.get();
    m_statusLink = server->m_serverStatusSignal.connect(
        [this, dispatcher, raw](VEQTypes::ServerStatus status) {
            dispatcher.Post([this, raw, status]() { OnServerStatus(raw, status); });
        });
}

// A status posted by a server that was since replaced or released no longer matches m_server and
// is ignored.
void VEQUIController::OnServerStatus(Server* server, VEQTypes::ServerStatus status) {
    if (!m_server || m_server.get() != server) {
        return;
    }
    // Only a loss of the connection matters here, and notifications queue on
    // the pool: a report of a state the server has left already is stale.
    if (status != VEQTypes::DISCONNECTED || m_server->GetServerStatus() != status || !m_connected) {
        return;
    }
    LoseConnection();
}

// The default mailbox's save signal is linked here because a scan's download is reported through
// it, and CancelSave for a scan targets it.
void VEQUIController::LinkScanComponent(const std::shared_ptr<ScanAPIComponent>& scanAPI) {
    m_scanAPI = scanAPI;
    UiDispatcher dispatcher = m_dispatcher;
    m_scanEventLink = scanAPI->m_scanEventSignal.connect(
        [this, dispatcher](ScanAPIComponent::VEQScanEvent event) {
            dispatcher.Post([this, event]() { OnScanEvent(event); });
        });
    m_alertLink = scanAPI->m_alertSignal.connect([this, dispatcher](wxString text) {
        dispatcher.Post([this, text]() { m_listener.OnAlert(text); });
    });
    m_defaultMailbox = scanAPI->GetDefaultMailBox();
    if (m_defaultMailbox) {
        m_defaultSaveLink = LinkJobSaves(*m_defaultMailbox);
    }
}

boost::signals2::connection VEQUIController::LinkJobSaves(MailBox& mailbox) {
    UiDispatcher dispatcher = m_dispatcher;
    return mailbox.m_jobSaveSignal.connect([this, dispatcher](MailBox::JobSaveEvent event) {
        dispatcher.Post([this, event]() { OnJobSaveEvent(event); });
    });
}

// ---- Mailboxes --------------------------------------------------------------------

bool VEQUIController::OpenMailbox(const wxString& name, const wxString& password) {
    // Opening a mailbox needs a scan component; the previous mailbox's links are dropped before
    // the new one is tried.
    if (m_activity != Activity::NONE || !m_scanAPI) {
        return false;
    }
    ReleaseMailboxLinks();
    SetActivity(Activity::OPENING_MAILBOX);
    const unsigned generation = m_generation;
    std::shared_ptr<ScanAPIComponent> scanAPI = m_scanAPI;
    std::shared_ptr<Server> server = m_server;
    UiDispatcher dispatcher = m_dispatcher;
    m_worker.Post([this, scanAPI, server, dispatcher, name, password, generation]() {
        ScanAPIComponent::MailboxFailure failure = ScanAPIComponent::MailboxFailure::NONE;
        std::shared_ptr<MailBox> mailbox = scanAPI->OpenMailBox(name, password, failure);
        std::vector<VEQTypes::VEQScannedJob> jobs;
        if (mailbox) {
            scanAPI->SetCurrentMailBox(mailbox);
            jobs = CopyJobs(*mailbox);
        }
        // The loss is judged only when opening failed: a missing mailbox while the server is no
        // longer CONNECTED is a lost connection, not a refusal.
        const bool lost = !mailbox && ConnectionLost(server);
        const bool refused = failure == ScanAPIComponent::MailboxFailure::REFUSED;
        dispatcher.Post([this, generation, name, mailbox, jobs, lost, refused]() {
            OnMailboxResult(generation, name, mailbox, jobs, lost, refused);
        });
    });
    return true;
}

void VEQUIController::OnMailboxResult(unsigned generation, const wxString& name,
                                      std::shared_ptr<MailBox> mailbox,
                                      const std::vector<VEQTypes::VEQScannedJob>& jobs, bool lost,
                                      bool refused) {
    // The loss is handled before the activity is reset so that FinishActivity still sees
    // OPENING_MAILBOX and reports that operation.
    if (generation != m_generation) {
        return;
    }
    if (lost) {
        LoseConnection();
        return;
    }
    SetActivity(Activity::NONE);
    // A refusal is reported only when the failure code says so; any other failure to open is
    // reported as a mailbox that could not be listed.
    if (!mailbox && refused) {
        m_listener.OnMailboxRefused(name);
        return;
    }
    if (!mailbox) {
        m_listener.OnMailboxNotListed(name);
        return;
    }
    LinkMailbox(mailbox);
    m_listener.OnMailboxOpened(mailbox->GetMailBoxDisplayName(), jobs);
}

// Becomes the current mailbox only after a successful open; its save and refresh signals are
// linked here.
void VEQUIController::LinkMailbox(const std::shared_ptr<MailBox>& mailbox) {
    m_mailbox = mailbox;
    m_mailboxSaveLink = LinkJobSaves(*mailbox);
    UiDispatcher dispatcher = m_dispatcher;
    MailBox* raw = mailbox.get();
    // Runs on the refreshing thread right after the list was refilled, the one
    // moment no refresh writes it, so the copy is taken there.
    m_mailboxRefreshLink = mailbox->m_jobsRefreshedSignal.connect([this, dispatcher, raw]() {
        std::vector<VEQTypes::VEQScannedJob> jobs = CopyJobs(*raw);
        dispatcher.Post([this, raw, jobs]() { OnJobsRefreshed(raw, jobs); });
    });
}

void VEQUIController::OnJobsRefreshed(MailBox* mailbox,
                                      const std::vector<VEQTypes::VEQScannedJob>& jobs) {
    // A list posted by a mailbox that was replaced in the meantime no longer matches m_mailbox and
    // is not shown.
    if (m_mailbox.get() == mailbox) {
        m_listener.OnJobsChanged(jobs);
    }
}

// Needs an open mailbox; the new list itself reaches the listener through OnJobsRefreshed, and
// this only ends the activity.
bool VEQUIController::RefreshMailbox() {
    if (m_activity != Activity::NONE || !m_mailbox) {
        return false;
    }
    SetActivity(Activity::REFRESHING);
    const unsigned generation = m_generation;
    std::shared_ptr<MailBox> mailbox = m_mailbox;
    std::shared_ptr<Server> server = m_server;
    UiDispatcher dispatcher = m_dispatcher;
    m_worker.Post([this, mailbox, server, dispatcher, generation]() {
        // The new list arrives first, through the jobs-refreshed signal.
        const bool refreshed = mailbox->RefreshAvailableScannedJobs();
        const bool lost = !refreshed && ConnectionLost(server);
        dispatcher.Post([this, generation, refreshed, lost]() {
            OnRefreshResult(generation, refreshed, lost);
        });
    });
    return true;
}

void VEQUIController::OnRefreshResult(unsigned generation, bool refreshed, bool lost) {
    if (generation != m_generation) {
        return;
    }
    // A loss is checked before finishing so that LoseConnection still sees REFRESHING and reports
    // it with the lost-connection message.
    if (lost) {
        LoseConnection();
        return;
    }
    Finish(Operation::REFRESH, refreshed ? Outcome::DONE : Outcome::FAILED,
           refreshed ? wxString() : _("The list of jobs could not be refreshed."));
}

// The job id is sent as given; a successful delete is followed by a refresh whose list arrives
// through the jobs-refreshed signal.
bool VEQUIController::DeleteJob(int jobId) {
    if (m_activity != Activity::NONE || !m_mailbox) {
        return false;
    }
    SetActivity(Activity::DELETING_JOB);
    const unsigned generation = m_generation;
    std::shared_ptr<MailBox> mailbox = m_mailbox;
    std::shared_ptr<Server> server = m_server;
    UiDispatcher dispatcher = m_dispatcher;
    m_worker.Post([this, mailbox, server, dispatcher, jobId, generation]() {
        const bool deleted = mailbox->DeleteJob(jobId);
        if (deleted) {
            mailbox->RefreshAvailableScannedJobs();
        }
        // Only a failed delete is judged for a lost connection; the result of the follow-up
        // refresh is not examined.
        const bool lost = !deleted && ConnectionLost(server);
        dispatcher.Post([this, generation, deleted, lost]() { OnDeleteResult(generation, deleted, lost); });
    });
    return true;
}

void VEQUIController::OnDeleteResult(unsigned generation, bool deleted, bool lost) {
    if (generation != m_generation) {
        return;
    }
    if (lost) {
        LoseConnection();
        return;
    }
    Finish(Operation::DELETE_JOB, deleted ? Outcome::DONE : Outcome::FAILED,
           deleted ? wxString() : _("The job could not be deleted."));
}

// ---- Scans ------------------------------------------------------------------------

bool VEQUIController::StartScan(const VEQTypes::ScanInitiateAttributes& attributes) {
    // A scan needs a live connection and a scan component. The phase starts at STARTING so that
    // scan events arriving before InitScan answers are held, not handled.
    if (m_activity != Activity::NONE || !m_connected || !m_scanAPI) {
        return false;
    }
    SetActivity(Activity::SCANNING);
    m_scanPhase = ScanPhase::STARTING;
    m_heldScanEvents.clear();
    m_downloadJobId = 0;
    const unsigned generation = m_generation;
    m_listener.OnProgress(_("Starting the scan..."), -1);
    if (m_pluginMode) {
        std::shared_ptr<IPlugin> plugin = m_plugin;
        std::shared_ptr<ScanAPIComponent> scanAPI = m_scanAPI;
        UiDispatcher dispatcher = m_dispatcher;
        m_worker.Post([this, plugin, scanAPI, dispatcher, attributes, generation]() {
            const int result = plugin->InitScan(attributes);
            // When the controller is going away, no result is posted; a successful start is
            // cancelled right here on the worker.
            if (result == 0 && m_closing && scanAPI) {
                // Nobody is left to follow the scan (the dialog was closed).
                scanAPI->CancelScan();
                return;
            }
            dispatcher.Post([this, generation, result]() { OnInitScanResult(generation, result); });
        });
    } else {
        // The application's plug-in asks where to save first, so it runs here.
        OnInitScanResult(generation, m_plugin->InitScan(attributes));
    }
    return true;
}

void VEQUIController::OnInitScanResult(unsigned generation, int result) {
    // This check comes before the generation check because Cancel has already bumped m_generation.
    // Example: a scan started at 7 is cancelled, which sets m_cancelledScanStart to 7 and the
    // generation to 8; when InitScan then answers 0 for 7, the scan is stopped on the controller.
    if (result == 0 && generation == m_cancelledScanStart && m_scanAPI) {
        // Cancelled while it started: stopped on the controller now that it runs.
        std::shared_ptr<ScanAPIComponent> scanAPI = m_scanAPI;
        m_worker.PostKept([scanAPI]() { scanAPI->CancelScan(); });
        return;
    }
    if (generation != m_generation || m_activity != Activity::SCANNING) {
        return;
    }
    // 0 starts the scan; 2 is reported as a refusal with the busy message, 3 as a cancellation,
    // and any other value as a failure.
    switch (result) {
    case 0: {
        m_scanPhase = ScanPhase::SCANNING;
        m_listener.OnProgress(_("Scanning..."), -1);
        std::vector<ScanAPIComponent::VEQScanEvent> held;
        // Held events are replayed in arrival order. A replayed event that finishes the scan bumps
        // the generation, and the loop stops there.
        held.swap(m_heldScanEvents);
        for (const auto& event : held) {
            if (generation != m_generation) {
                break;
            }
            HandleScanEvent(event);
        }
        break;
    }
    case 2:
        Finish(Operation::SCAN, Outcome::REFUSED, _("The scanner is busy. Try again later."));
        break;
    case 3:
        Finish(Operation::SCAN, Outcome::CANCELLED, wxString());
        break;
    default:
        Finish(Operation::SCAN, Outcome::FAILED, _("The scan could not be started."));
        break;
    }
}

void VEQUIController::OnScanEvent(const ScanAPIComponent::VEQScanEvent& event) {
    // Only events for a scan in progress on the current server's address are taken.
    if (m_activity != Activity::SCANNING || !m_server || event.m_serverAddress != m_server->GetIP()) {
        return;
    }
    if (m_scanPhase == ScanPhase::STARTING) {
        m_heldScanEvents.push_back(event);  // InitScan has not answered yet
        return;
    }
    HandleScanEvent(event);
}

// Events are handled only in the SCANNING phase; once the phase is DOWNLOADING, a later event is
// ignored.
void VEQUIController::HandleScanEvent(const ScanAPIComponent::VEQScanEvent& event) {
    if (m_scanPhase != ScanPhase::SCANNING) {
        return;
    }
    switch (event.m_type) {
    case ScanAPIComponent::VEQScanEvent::PAGE_SCANNED:
        m_listener.OnProgress(wxString::Format(_("Pages scanned: %d"), event.m_pageCount), -1);
        break;
    case ScanAPIComponent::VEQScanEvent::CREATED:
        // The job id lets OnJobSaveEvent accept the save events of this job only. Any return other
        // than 1 from OnScanCompleted ends the scan as a download failure.
        m_scanPhase = ScanPhase::DOWNLOADING;
        m_downloadJobId = event.m_jobId;
        m_listener.OnProgress(_("Downloading the scanned job..."), 0);
        if (m_plugin->OnScanCompleted() != 1) {
            Finish(Operation::SCAN, Outcome::FAILED, _("The scanned job could not be downloaded."));
        }
        break;
    case ScanAPIComponent::VEQScanEvent::CANCELLED:
        Finish(Operation::SCAN, Outcome::CANCELLED, wxString());
        break;
    case ScanAPIComponent::VEQScanEvent::FAILED:
        Finish(Operation::SCAN, Outcome::FAILED, _("The scan failed."));
        break;
    case ScanAPIComponent::VEQScanEvent::TIMED_OUT:
        Finish(Operation::SCAN, Outcome::FAILED, _("The scan timed out."));
        break;
    default:
        break;
    }
}

// The controller is stopped from the worker, since that call waits on the network; the panel is
// finished at once without waiting.
void VEQUIController::CancelRunningScan() {
    std::shared_ptr<ScanAPIComponent> scanAPI = m_scanAPI;
    if (scanAPI) {
        m_worker.PostKept([scanAPI]() { scanAPI->CancelScan(); });
    }
    // Events of the cancelled scan are ignored from here on.
    Finish(Operation::SCAN, Outcome::CANCELLED, wxString());
}

// ---- Retrieval ----------------------------------------------------------------------

bool VEQUIController::StartRetrieve(const VEQTypes::VEQScannedJob& job) {
    // Needs an open mailbox and no running activity. The job id is recorded before the plug-in
    // starts so that the first save event already matches.
    if (m_activity != Activity::NONE || !m_mailbox) {
        return false;
    }
    SetActivity(Activity::RETRIEVING);
    const unsigned generation = m_generation;
    m_downloadJobId = job.m_id;
    const int result = m_plugin->InitMailBoxRetrive(m_mailbox, job);
    if (generation != m_generation) {
        return true;  // finished meanwhile (the application's chooser runs an event loop)
    }
    // 0 means the download started and progress follows through save events; 3 is treated as
    // cancelled and any other value as failed.
    if (result == 0) {
        m_listener.OnProgress(_("Retrieving the job..."), 0);
    } else if (result == 3) {
        Finish(Operation::RETRIEVE, Outcome::CANCELLED, wxString());
    } else {
        Finish(Operation::RETRIEVE, Outcome::FAILED, _("The job could not be retrieved."));
    }
    return true;
}

void VEQUIController::OnJobSaveEvent(const MailBox::JobSaveEvent& event) {
    // Save events count only during a scan's download phase or a retrieval, for the recorded job,
    // and when not cancelled.
    const bool downloadingScan =
        m_activity == Activity::SCANNING && m_scanPhase == ScanPhase::DOWNLOADING;
    if ((!downloadingScan && m_activity != Activity::RETRIEVING) || event.m_jobId != m_downloadJobId ||
        event.m_cancelled) {
        return;  // a cancelled save, finished when it was cancelled, is not followed
    }
    // The same handler serves both the scan download (default mailbox) and the retrieval (open
    // mailbox); the activity decides which operation is reported.
    const Operation operation = downloadingScan ? Operation::SCAN : Operation::RETRIEVE;
    switch (event.m_eventKind) {
    case MailBox::JobSaveEvent::PROGRESS:
        m_listener.OnProgress(wxString::Format(_("Downloading... %d%%"), event.m_percent),
                              event.m_percent);
        break;
    case MailBox::JobSaveEvent::COMPLETED:
        m_plugin->OnDownloadCompleted();
        Finish(operation, Outcome::DONE, wxString());
        break;
    case MailBox::JobSaveEvent::FAILED:
        // A failed save never reaches OnDownloadCompleted.
        if (ConnectionLost(m_server)) {
            LoseConnection();
        } else {
            Finish(operation, Outcome::FAILED,
                   event.m_message.empty() ? _("The job could not be saved.") : event.m_message);
        }
        break;
    default:
        break;
    }
}

// Each branch ends the activity immediately. The scan is split by phase: before InitScan answers
// there is no job to cancel, while scanning the controller is told, and while downloading the save
// is cancelled.
void VEQUIController::Cancel() {
    if (m_activity == Activity::CONNECTING || m_activity == Activity::OPENING_MAILBOX ||
        m_activity == Activity::REFRESHING) {
        FinishActivity(Outcome::CANCELLED, wxString());  // the late answer is dropped
    } else if (m_activity == Activity::DELETING_JOB) {
        FinishActivity(Outcome::CANCELLED,
                       _("Stopped waiting for the controller; the job may still be deleted."));
    } else if (m_activity == Activity::SCANNING && m_scanPhase == ScanPhase::STARTING) {
        // The scan has no job id until InitScan answers; it is cancelled on
        // the controller then, and the panel need not wait for it.
        m_cancelledScanStart = m_generation;
        Finish(Operation::SCAN, Outcome::CANCELLED, wxString());
    } else if (m_activity == Activity::SCANNING && m_scanPhase == ScanPhase::SCANNING) {
        CancelRunningScan();
    } else if (m_activity == Activity::SCANNING) {
        CancelSave(m_defaultMailbox, Operation::SCAN);
    } else if (m_activity == Activity::RETRIEVING) {
        CancelSave(m_mailbox, Operation::RETRIEVE);
    }
}

void VEQUIController::CancelSave(const std::shared_ptr<MailBox>& mailbox, Operation operation) {
    // The save stops after the chunk it waits for, which may take as long as
    // the call's time-out; it is left to end unheard and what it wrote is
    // discarded, so the panel is free at once.
    if (mailbox) {
        mailbox->CancelCurrentSaveJobOperation();
    }
    Finish(operation, Outcome::CANCELLED, wxString());
}

// ---- Discovery ----------------------------------------------------------------------

void VEQUIController::DiscoverServers() {
    // Only one discovery runs at a time; a second call during one is ignored.
    if (m_discovering) {
        return;
    }
    m_discovering = true;
    UiDispatcher dispatcher = m_dispatcher;
    std::shared_ptr<std::atomic<bool>> stop = m_stopDiscovery;
    // Discovery runs on its own worker, so it does not wait behind or block the activities on
    // m_worker.
    m_discoveryWorker.Post([this, dispatcher, stop]() {
        std::function<void(const ZeltoServerInfo&)> onServer =
            [this, dispatcher](const ZeltoServerInfo& info) {
                // Each found server is converted on the discovery thread and posted one by one, so
                // the listener sees servers as they answer.
                const wxString address = FixedText(info.m_address, sizeof(info.m_address));
                const wxString name = FixedText(info.m_name, sizeof(info.m_name));
                dispatcher.Post([this, address, name]() { m_listener.OnServerDiscovered(address, name); });
            };
        {
            // The discoverer lives in its own scope, so it is destroyed before OnDiscoveryFinished
            // is posted.
            ZeltoServersDiscoverer discoverer(onServer, 0);
            discoverer.Start();
            const auto end = std::chrono::steady_clock::now() + kDiscoveryTime;
            // Listens for up to kDiscoveryTime, polling every 50 ms, so a stop request from the
            // destructor ends the wait within about one poll.
            while (!stop->load() && std::chrono::steady_clock::now() < end) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            discoverer.Stop();
        }
        // m_discovering is reset on the user-interface thread, where DiscoverServers reads it, so
        // no second thread touches the flag.
        dispatcher.Post([this]() {
            m_discovering = false;
            m_listener.OnDiscoveryFinished();
        });
    });
}
