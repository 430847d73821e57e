/*
 * Runs the panel as two flows that meet in shared state: user actions ask the controller for work,
 * and the controller's listener reports update the connection label, the two pages, the gauge and
 * the status line, then call UpdateControls to set what is enabled. The status text and the tab it
 * belongs to are kept in m_message and m_messagePage, and ShowMessage shows them or hides them
 * whenever the text or the tab changes. An unattended run is chained through the reports: StartUp
 * connects, OnConnected starts a scan or opens a mailbox, OnMailboxOpened retrieves or maps, and
 * OnOperationFinished or FailAutorun ends it and, in plug-in mode, the dialog. The constructor
 * builds the controls and leaves StartUp to the event loop.
 */
#include "VEQUI.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/gauge.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "DropwellTypes.h"
#include "DropwellUIEntryPoints.h"
#include "Logger.h"
#include "MailboxPage.h"
#include "MappingAutorun.h"
#include "ScanPage.h"
#include "StatusText.h"
#include "VEQConfig.h"
#include "VEQDataSource.h"
#include "VEQUIUtil.h"

namespace {

// Only a Zelto launch context can force a file format; any other context, and a null one
// (dynamic_pointer_cast then gives null), yields the pair {false, PDF}.
std::pair<bool, VEQTypes::FileFormat> ForcedFormatOf(const std::shared_ptr<VEQUILaunchContext>& context) {
    auto zelto = std::dynamic_pointer_cast<ZeltoVEQUILaunchContext>(context);
    return zelto ? zelto->GetFormat() : std::make_pair(false, VEQTypes::PDF);
}

// For example, name "Lobby" with address "host1" gives "Lobby (host1)", and an empty name gives
// "host1" alone; AddServerChoice and OnConnected rely on matching this form exactly.
wxString ServerChoiceLabel(const wxString& address, const wxString& name) {
    return name.empty() ? address : wxString::Format("%s (%s)", name, address);
}

// The folder the application's save chooser used last (where a job just went).
wxString LastSaveFolder() {
    // With no configuration the folder is empty, and OnOperationFinished then leaves the folder
    // out of its message.
    std::shared_ptr<VEQConfig> config = VEQDataSource::Get().GetConfig();
    return config ? config->GetLastSaveJobPath() : wxString();
}

}  // namespace

VEQUI::VEQUI(wxWindow* parent, std::shared_ptr<IPlugin> plugin,
             std::shared_ptr<VEQUILaunchContext> context)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "VEQUI"),
      m_plugin(std::move(plugin)),
      m_context(std::move(context)) {
    // The controller is made first because BuildControls and UpdateControls query it
    // (IsPluginMode, GetActivity). The panel serves both as its window and as its listener.
    m_controller = std::make_unique<VEQUIController>(
        m_plugin, this, static_cast<VEQUIController::Listener&>(*this), ForcedFormatOf(m_context));
    BuildControls();
    m_autorun = AutorunRequest::FromEnvironment();
    // An unattended run is pending only when the environment names a kind; FailAutorun and
    // OnOperationFinished clear the flag once the run ends.
    m_autorunPending = m_autorun.m_kind != AutorunRequest::NONE;
    if (m_controller->IsPluginMode()) {
        // In plug-in mode the top-level window's close is watched so that closing it cancels the
        // running work. The window is remembered so that the destructor can unbind from the same
        // one, which may outlive this panel.
        m_closeBoundTo = wxGetTopLevelParent(this);
        if (m_closeBoundTo) {
            m_closeBoundTo->Bind(wxEVT_CLOSE_WINDOW, &VEQUI::OnTopLevelClose, this);
        }
    }
    // Deferred to the event loop, so connecting or discovering starts after construction has
    // returned and the panel is in place.
    CallAfter(&VEQUI::StartUp);
}

VEQUI::~VEQUI() {
    if (m_closeBoundTo) {
        // Unbinding keeps a later close of the top-level window from calling into a destroyed
        // panel.
        m_closeBoundTo->Unbind(wxEVT_CLOSE_WINDOW, &VEQUI::OnTopLevelClose, this);
    }
    // The controller goes first and with it the links to the server; work it
    // had posted and not yet run goes next; the plug-in (which owns the server) last.
    m_controller.reset();
    DeletePendingEvents();
    m_plugin.reset();
}

void VEQUI::BuildControls() {
    m_serverCombo = new wxComboBox(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0,
                                   nullptr, wxTE_PROCESS_ENTER, wxDefaultValidator, "ServerAddress");
    // As narrow as their labels, so that the field keeps room for a controller's name.
    m_findButton = new wxButton(this, wxID_ANY, _("Find"), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT,
                                wxDefaultValidator, "FindServers");
    m_connectButton = new wxButton(this, wxID_ANY, _("Connect"), wxDefaultPosition, wxDefaultSize,
                                   wxBU_EXACTFIT, wxDefaultValidator, "ConnectServer");
    // Each exact-fit button gets twelve DIP on each side, scaled for the screen, so at a scale of
    // 2 its label gains 48 pixels.
    const int padding = 2 * FromDIP(12);
    m_findButton->SetMinSize(wxSize(m_findButton->GetTextExtent(_("Find")).GetWidth() + padding, -1));
    // Sized for the wider of its two labels, so the row does not shift when UpdateControls
    // switches between Connect and Disconnect.
    m_connectButton->SetMinSize(wxSize(std::max(m_connectButton->GetTextExtent(_("Connect")).GetWidth(),
                                                m_connectButton->GetTextExtent(_("Disconnect")).GetWidth()) +
                                           padding,
                                       -1));
    // A long status is cut with an ellipsis instead of widening the panel.
    m_connectionText = new wxStaticText(this, wxID_ANY, _("Not connected"), wxDefaultPosition,
                                        wxDefaultSize, wxST_ELLIPSIZE_END, "ConnectionStatus");
    m_notebook = new wxNotebook(this, wxID_ANY);
    m_mailboxPage = new MailboxPage(m_notebook);
    m_scanPage = new ScanPage(m_notebook);
    // In plug-in mode the dialog opens on the Scan tab; in the application it opens on the Mailbox
    // tab.
    if (m_controller->IsPluginMode()) {
        m_notebook->AddPage(m_scanPage, _("Scan"), true);
        m_notebook->AddPage(m_mailboxPage, _("Mailbox"));
    } else {
        m_notebook->AddPage(m_mailboxPage, _("Mailbox"), true);
        m_notebook->AddPage(m_scanPage, _("Scan"));
    }
    // The gauge's range of 100 matches the percent that ShowMessage clamps to 100.
    m_gauge = new wxGauge(this, wxID_ANY, 100, wxDefaultPosition, wxSize(-1, 12));
    // Not wxID_CANCEL: a dialog turns its close box into a click on that
    // button, which would cancel what runs and leave the dialog open.
    m_cancelButton = new wxButton(this, wxID_ANY, _("Cancel"), wxDefaultPosition, wxDefaultSize, 0,
                                  wxDefaultValidator, "CancelOperation");
    m_progressText = new StatusText(this, "ProgressText");

    auto* serverRow = new wxBoxSizer(wxHORIZONTAL);
    serverRow->Add(new wxStaticText(this, wxID_ANY, _("Controller:")), 0,
                   wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    serverRow->Add(m_serverCombo, 1, wxALIGN_CENTER_VERTICAL);
    serverRow->Add(m_findButton, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 6);
    serverRow->Add(m_connectButton, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 6);
    auto* progressRow = new wxBoxSizer(wxHORIZONTAL);
    progressRow->Add(m_gauge, 1, wxALIGN_CENTER_VERTICAL);
    progressRow->Add(m_cancelButton, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 8);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(serverRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 12);
    sizer->Add(m_connectionText, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 12);
    // Only the notebook has a proportion, so it alone takes any height the window gains.
    sizer->Add(m_notebook, 1, wxEXPAND | wxALL, 12);
    sizer->Add(progressRow, 0, wxEXPAND | wxLEFT | wxRIGHT, 12);
    sizer->Add(m_progressText, 0, wxEXPAND | wxALL, 12);
    // The About button exists only in the application, not inside a host's dialog.
    if (!m_controller->IsPluginMode()) {
        auto* about = new wxButton(this, wxID_ABOUT, _("About"), wxDefaultPosition, wxDefaultSize,
                                   wxBU_EXACTFIT, wxDefaultValidator, "About");
        about->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ShowVEQAboutScreen(wxGetTopLevelParent(this)); });
        sizer->Add(about, 0, wxALIGN_RIGHT | wxRIGHT | wxBOTTOM, 12);
    }
    SetSizer(sizer);

    m_connectButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnConnectButton(); });
    m_serverCombo->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { OnConnectButton(); });
    m_findButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        // Find stays disabled until OnDiscoveryFinished, and clearing the found list lets the
        // first answer be offered in the field again.
        m_findButton->Disable();
        m_foundAddresses.clear();
        SetProgressText(_("Looking for controllers..."));
        m_controller->DiscoverServers();
    });
    m_cancelButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_controller->Cancel(); });
    // The status line shows some texts only on their own tab, so a tab change has to show the
    // message again.
    m_notebook->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [this](wxBookCtrlEvent& event) {
        ShowMessage();
        event.Skip();
    });
    m_mailboxPage->m_onOpen = [this]() { OnOpenMailbox(); };
    m_mailboxPage->m_onRetrieve = [this]() { OnRetrieve(); };
    m_mailboxPage->m_onDelete = [this]() { OnDelete(); };
    m_mailboxPage->m_onRefresh = [this]() { m_controller->RefreshMailbox(); };
    // The mapping callback is set and its button shown only in the application; in plug-in mode
    // m_onMapToFolder stays empty.
    if (!m_controller->IsPluginMode()) {
        m_mailboxPage->m_onMapToFolder = [this]() { OnMapToFolder(); };
        m_mailboxPage->ShowMapButton();
    }
    m_scanPage->m_onScan = [this]() { OnScan(); };
    // Sets the initial enabled state from the controller, which is not connected yet.
    UpdateControls();
}

void VEQUI::StartUp() {
    std::shared_ptr<VEQConfig> config = VEQDataSource::Get().GetConfig();
    // A server named in the environment comes before the configuration's current server. The
    // recent servers are loaded either way, so that the field's list is filled.
    wxString server = AutorunRequest::ServerFromEnvironment();
    if (config) {
        for (const VEQConfig::VEQConfigServerEntry& entry : config->GetRecentServers()) {
            AddServerChoice(entry.m_ip, entry.m_name);
        }
        if (server.empty()) {
            server = config->GetCurrentServer().m_ip;
        }
    }
    if (!server.empty()) {
        ShowServerChoice(server);
        m_controller->Connect(server);
    } else if (m_autorunPending) {
        FailAutorun(_("No controller to connect to."));
    } else {
        // Nothing chosen yet: offer the controllers that answer.
        m_findButton->Disable();
        m_foundAddresses.clear();
        SetProgressText(_("Looking for controllers..."));
        m_controller->DiscoverServers();
    }
}

// An empty address is ignored. Entries are matched by the address kept as client data, not by
// their label, so each address is listed once.
void VEQUI::AddServerChoice(const wxString& address, const wxString& name) {
    if (address.empty()) {
        return;
    }
    const wxString label = ServerChoiceLabel(address, name);
    for (unsigned i = 0; i < m_serverCombo->GetCount(); ++i) {
        auto* data = static_cast<wxStringClientData*>(m_serverCombo->GetClientObject(i));
        if (data && data->GetData() == address) {
            // A known name relabels an entry: "host1" found later as "Lobby" becomes "Lobby
            // (host1)". An empty name never replaces a label, and if the field showed the old
            // label it shows the new one.
            if (!name.empty() && m_serverCombo->GetString(i) != label) {
                const bool shown = m_serverCombo->GetValue() == m_serverCombo->GetString(i);
                m_serverCombo->SetString(i, label);
                if (shown) {
                    ShowServerChoice(label);
                }
            }
            return;
        }
    }
    m_serverCombo->Append(label, new wxStringClientData(address));
}

void VEQUI::ShowServerChoice(const wxString& text) {
    m_serverCombo->SetValue(text);
    // From its start: a text wider than the field would otherwise show its end.
    m_serverCombo->SetInsertionPoint(0);
}

// Maps the field's text back to an address: a listed label such as "Lobby (host1)" gives "host1".
// Typed text that matches no entry is returned trimmed as the address, and an empty field gives an
// empty string.
wxString VEQUI::ChosenAddress() const {
    const wxString value = m_serverCombo->GetValue().Strip(wxString::both);
    for (unsigned i = 0; i < m_serverCombo->GetCount(); ++i) {
        auto* data = static_cast<wxStringClientData*>(m_serverCombo->GetClientObject(i));
        if (data && m_serverCombo->GetString(i) == value) {
            return data->GetData();
        }
    }
    return value;
}

void VEQUI::SetProgressText(const wxString& text, MessagePage page) {
    // Any new text clears the job-count flag; ShowJobCount sets it again after calling here.
    m_message = text;
    m_messagePage = page;
    m_messageIsJobCount = false;
    ShowMessage();
}

void VEQUI::ShowMessage() {
    // Any page other than the mailbox page counts as the scan tab.
    const MessagePage current =
        m_notebook->GetCurrentPage() == m_mailboxPage ? MessagePage::MAILBOX : MessagePage::SCAN;
    const bool shown = m_messagePage == MessagePage::ALL || m_messagePage == current;
    const wxString text = shown ? m_message : wxString();
    m_progressText->SetText(text);
    m_progressText->SetToolTip(text);
    // A message hidden on this tab also resets the gauge. A negative value pulses it, and one
    // above 100 is clamped, so 130 shows as 100.
    if (!shown) {
        m_gauge->SetValue(0);
    } else if (m_gaugeValue < 0) {
        m_gauge->Pulse();
    } else {
        m_gauge->SetValue(m_gaugeValue > 100 ? 100 : m_gaugeValue);
    }
}

void VEQUI::ShowJobCount() {
    SetProgressText(wxString::Format(_("%u job(s) in the mailbox."),
                                     static_cast<unsigned>(m_mailboxPage->GetJobCount())),
                    MessagePage::MAILBOX);
    // Set after SetProgressText, which clears the flag; OnJobsChanged then keeps the count
    // current.
    m_messageIsJobCount = true;
}

void VEQUI::UpdateControls() {
    const VEQUIController::Activity activity = m_controller->GetActivity();
    const bool idle = activity == VEQUIController::Activity::NONE;
    const bool connected = m_controller->IsConnected();
    // The focus is read before anything is disabled, so the check below can tell whether the
    // keyboard was on a control that this call turns off.
    wxWindow* const focused = FindFocus();
    // The server field changes only while idle and disconnected. Connect/Disconnect stays usable
    // during work while connected, and Cancel works only while an activity runs.
    m_serverCombo->Enable(idle && !connected);
    m_connectButton->Enable(idle || connected);
    m_connectButton->SetLabel(connected ? _("Disconnect") : _("Connect"));
    m_cancelButton->Enable(!idle);
    m_scanPage->EnableScan(idle && connected && m_scanAllowed);
    m_mailboxPage->UpdateControls(connected, m_controller->HasMailbox(), idle);
    // A control the keyboard was on that is now disabled would leave the
    // window without a keyboard focus, and keys such as Ctrl+Q would be lost.
    if (focused && focused != this && IsDescendant(focused) && !focused->IsEnabled()) {
        SetFocus();
    }
    // Labels and enabled pages may have changed size, so the panel is laid out again.
    Layout();
}

// Does nothing in the application or when the top-level window is not a modal dialog, so callers
// may call it in any mode.
void VEQUI::EndDialog(int code) {
    if (!m_controller->IsPluginMode()) {
        return;
    }
    auto* dialog = wxDynamicCast(wxGetTopLevelParent(this), wxDialog);
    if (dialog && dialog->IsModal()) {
        dialog->EndModal(code);
    }
}

void VEQUI::FailAutorun(const wxString& reason) {
    // Only the first failure of a run is logged and ends the dialog, and calls without a pending
    // run do nothing, so reports call this unconditionally.
    if (!m_autorunPending) {
        return;
    }
    m_autorunPending = false;
    VEQLOG(Error) << "Unattended run failed: " << reason;
    SetProgressText(reason);
    EndDialog(wxID_ABORT);
}

// ---- User actions -------------------------------------------------------------

void VEQUI::OnConnectButton() {
    // One button both connects and disconnects, depending on the controller's state.
    if (m_controller->IsConnected()) {
        m_controller->Disconnect();
        return;
    }
    const wxString address = ChosenAddress();
    if (address.empty()) {
        SetProgressText(_("Type or choose the address of a controller."));
        return;
    }
    m_controller->Connect(address);
}

void VEQUI::OnOpenMailbox() {
    m_controller->OpenMailbox(m_mailboxPage->GetMailboxName(), m_mailboxPage->GetMailboxPassword());
}

void VEQUI::OnRetrieve() {
    const VEQTypes::VEQScannedJob* job = m_mailboxPage->GetSelectedJob();
    if (!job) {
        SetProgressText(_("Choose a job to retrieve."));
        return;
    }
    // The chosen job is copied out of the page's list before the retrieval starts.
    const VEQTypes::VEQScannedJob chosen = *job;
    m_controller->StartRetrieve(chosen);
}

void VEQUI::OnDelete() {
    const VEQTypes::VEQScannedJob* job = m_mailboxPage->GetSelectedJob();
    if (!job) {
        SetProgressText(_("Choose a job to delete."));
        return;
    }
    // Only the id is kept past the modal confirmation, whose event loop may let OnJobsChanged
    // replace the list that job points into.
    const int jobId = job->m_id;
    wxMessageDialog confirm(this, wxString::Format(_("Delete the job \"%s\" from the mailbox?"), job->m_name),
                            VEQUIUtil::GetAppName(), wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION);
    if (confirm.ShowModal() == wxID_YES) {
        m_controller->DeleteJob(jobId);
    }
}

void VEQUI::OnScan() {
    m_controller->StartScan(MakeScanAttributes(m_scanPage->GetOptions(), m_scanPage->GetSelection()));
}

void VEQUI::OnMapToFolder() {
    // The address and name come from the last OnConnected, and the mailbox name and password from
    // the last OnMailboxOpened.
    stMailBoxInfo mailbox{m_connection.m_ip, m_connection.m_name, m_openMailboxName, m_openMailboxName,
                          m_openMailboxPassword};
    wxString text;
    // A result of 1 is taken as mapped and any other value as not mapped; the folder is read back
    // afterwards for the message.
    const int mapped = DoDropwellUI(&mailbox, &text, wxGetTopLevelParent(this));
    wxString folder;
    GetDropwellStatus(&mailbox, &folder);
    VEQLOG(Debug) << "Mailbox " << m_openMailboxName << " mapped: " << mapped << " folder: " << folder;
    SetProgressText(mapped == 1 ? wxString::Format(_("The mailbox is mapped to %s."), folder)
                                : _("The mailbox is not mapped to a folder."));
}

void VEQUI::OnTopLevelClose(wxCloseEvent& event) {
    // The user's close ends an unattended run as cancelled, not as failed.
    m_autorunPending = false;
    m_controller->Cancel();
    // Skipping lets the window's own close handling go on and end the dialog.
    event.Skip();
}

// ---- Controller reports ---------------------------------------------------------

void VEQUI::OnActivityChanged(VEQUIController::Activity activity) {
    // Activities that have no measured progress pulse the gauge (-1). Any other activity only
    // updates the controls.
    switch (activity) {
    case VEQUIController::Activity::CONNECTING:
        // Names the server by the text the user sees in the field.
        m_connectionText->SetLabel(wxString::Format(_("Connecting to %s..."), m_serverCombo->GetValue()));
        m_gaugeValue = -1;
        SetProgressText(wxString());
        break;
    case VEQUIController::Activity::OPENING_MAILBOX:
        m_mailboxPage->CloseMailbox(_("Opening the mailbox..."));
        m_gaugeValue = -1;
        SetProgressText(_("Opening the mailbox..."));
        break;
    case VEQUIController::Activity::REFRESHING:
        m_gaugeValue = -1;
        SetProgressText(_("Refreshing the list of jobs..."));
        break;
    case VEQUIController::Activity::DELETING_JOB:
        m_gaugeValue = -1;
        SetProgressText(_("Deleting the job..."));
        break;
    default:
        break;
    }
    UpdateControls();
}

void VEQUI::OnConnected(const VEQUIController::ConnectionDetails& details) {
    // Shows the controller's name and address, or only the address when the name is empty.
    m_connectionText->SetLabel(wxString::Format(_("Connected to %s (%s)"),
                                                details.m_name.empty() ? details.m_ip : details.m_name,
                                                details.m_ip));
    m_serverLabel = details.m_label;
    m_gaugeValue = 0;
    // The server is added or relabelled and then shown in its "name (address)" form, so
    // ChosenAddress can map it back.
    AddServerChoice(details.m_ip, details.m_name);
    ShowServerChoice(ServerChoiceLabel(details.m_ip, details.m_name));
    m_connection = details;
    m_scanAllowed = details.m_scanSupported;
    m_scanPage->SetOptions(details.m_scanOptions);
    m_scanPage->SetNotice(m_scanAllowed ? wxString()
                                        : _("Scanning from this computer is not enabled on the controller."));
    m_mailboxPage->SetSizeColumnHidden(details.m_sizeColumnHidden);
    // A new connection starts with no mailbox open.
    m_mailboxPage->CloseMailbox(_("No mailbox open."));
    SetProgressText(wxString());
    UpdateControls();

    // The rest only advances an unattended run.
    if (!m_autorunPending) {
        return;
    }
    if (m_autorun.m_kind == AutorunRequest::SCAN) {
        if (!m_scanAllowed) {
            FailAutorun(_("Scanning from this computer is not enabled on the controller."));
            return;
        }
        m_notebook->SetSelection(static_cast<size_t>(m_notebook->FindPage(m_scanPage)));
        const ScanSettingOptions& options = m_scanPage->GetOptions();
        // An unattended scan takes the option defaults rather than whatever the scan page shows.
        m_controller->StartScan(MakeScanAttributes(options, ScanSettingSelection::Defaults(options)));
    } else if (m_autorun.m_kind == AutorunRequest::MAP && m_controller->IsPluginMode()) {
        FailAutorun(_("Mailboxes are mapped to folders in the main application only."));
    } else if (m_autorun.m_kind == AutorunRequest::MAILBOX || m_autorun.m_kind == AutorunRequest::MAP) {
        m_notebook->SetSelection(static_cast<size_t>(m_notebook->FindPage(m_mailboxPage)));
        // The credentials are also put into the page's fields because OnMailboxOpened reads the
        // password from there for mapping.
        m_mailboxPage->SetCredentials(m_autorun.m_mailboxName, m_autorun.m_mailboxPassword);
        m_controller->OpenMailbox(m_autorun.m_mailboxName, m_autorun.m_mailboxPassword);
    } else {
        // Any other kind, including one not recognized, fails the run with this message.
        FailAutorun(_("VEQUI_AUTORUN is neither \"scan\", \"mailbox:<name>:<password>[:<job id>]\" nor "
                      "\"map:<name>:<password>:<folder>\"."));
    }
}

void VEQUI::OnConnectFailed(const wxString& ip) {
    const wxString text = wxString::Format(_("Connection to %s failed."), ip);
    m_connectionText->SetLabel(text);
    m_gaugeValue = 0;
    // Keeps the current message but shows the gauge reset to 0.
    ShowMessage();
    UpdateControls();
    FailAutorun(text);
}

void VEQUI::OnServerStatusChanged(VEQTypes::ServerStatus status) {
    // Only a disconnection is handled here; other statuses are ignored.
    if (status != VEQTypes::DISCONNECTED) {
        return;
    }
    m_connectionText->SetLabel(_("Not connected"));
    m_scanAllowed = false;
    m_scanPage->Clear();
    m_mailboxPage->CloseMailbox(_("No mailbox open."));
    m_gaugeValue = 0;
    SetProgressText(wxString());
    UpdateControls();
    FailAutorun(_("Disconnected."));
}

void VEQUI::OnConnectionLost(const wxString& message) {
    // Names the server by the label kept from the last OnConnected.
    m_connectionText->SetLabel(wxString::Format(_("Connection to %s lost"), m_serverLabel));
    m_scanAllowed = false;
    m_scanPage->Clear();
    m_mailboxPage->CloseMailbox(_("No mailbox open."));
    m_gaugeValue = 0;
    SetProgressText(message);
    UpdateControls();
    FailAutorun(message);
}

void VEQUI::OnMailboxOpened(const wxString& name, const std::vector<VEQTypes::VEQScannedJob>& jobs) {
    m_mailboxPage->ShowMailbox(name, jobs);
    m_openMailboxName = name;
    // The password is taken from the page's field, so mapping uses the one the mailbox was opened
    // with.
    m_openMailboxPassword = m_mailboxPage->GetMailboxPassword();
    m_gaugeValue = 0;
    ShowJobCount();
    UpdateControls();
    if (m_autorunPending && m_autorun.m_kind == AutorunRequest::MAP) {
        // The run is marked finished before the mapping dialog opens. AnswerNextMappingDialog is
        // given the requested folder before OnMapToFolder shows that dialog.
        m_autorunPending = false;
        AnswerNextMappingDialog(m_autorun.m_folder);
        OnMapToFolder();
        return;
    }
    if (!m_autorunPending || m_autorun.m_kind != AutorunRequest::MAILBOX) {
        return;
    }
    if (m_autorun.m_jobId == 0) {
        m_autorunPending = false;  // only the list was asked for
        return;
    }
    // A nonzero job id must name a job in the freshly opened list. If it does, that job is
    // selected and retrieved, and OnOperationFinished ends the run.
    const VEQTypes::VEQScannedJob* job = m_mailboxPage->FindJob(m_autorun.m_jobId);
    if (!job) {
        FailAutorun(wxString::Format(_("The mailbox holds no job %d."), m_autorun.m_jobId));
        return;
    }
    m_mailboxPage->SelectJob(job->m_id);
    const VEQTypes::VEQScannedJob chosen = *job;
    m_controller->StartRetrieve(chosen);
}

void VEQUI::OnMailboxRefused(const wxString& name) {
    // An empty name stands for the default mailbox, which has only a password to be wrong.
    ShowMailboxFailure(
        name.empty() ? _("The password of the default mailbox is not correct.")
                     : wxString::Format(_("The mailbox \"%s\" or its password is not correct."), name));
}

void VEQUI::OnMailboxNotListed(const wxString& name) {
    ShowMailboxFailure(
        name.empty()
            ? _("The controller could not list the jobs of the default mailbox.")
            : wxString::Format(_("The controller could not list the jobs of the mailbox \"%s\"."), name));
}

void VEQUI::ShowMailboxFailure(const wxString& text) {
    m_mailboxPage->CloseMailbox(_("No mailbox open."));
    m_gaugeValue = 0;
    // A mailbox failure is shown on the Mailbox tab only.
    SetProgressText(text, MessagePage::MAILBOX);
    UpdateControls();
    FailAutorun(text);
}

void VEQUI::OnJobsChanged(const std::vector<VEQTypes::VEQScannedJob>& jobs) {
    m_mailboxPage->SetJobs(jobs);
    // The count is rewritten only while the status line shows it, so other messages are kept.
    if (m_messageIsJobCount) {
        ShowJobCount();
    }
}

void VEQUI::OnAlert(const wxString& text) {
    if (text.empty()) {
        // An empty alert lifts the block on scanning, but scanning is allowed again only while
        // connected.
        m_scanAllowed = m_controller->IsConnected();
        m_scanPage->SetNotice(wxString());
    } else {
        m_scanAllowed = false;
        m_scanPage->SetNotice(text);
        SetProgressText(text, MessagePage::SCAN);
    }
    UpdateControls();
}

void VEQUI::OnProgress(const wxString& text, int percent) {
    // Progress is shown on both tabs, with its percent in the gauge.
    m_gaugeValue = percent;
    SetProgressText(text);
}

void VEQUI::OnOperationFinished(VEQUIController::Operation operation, VEQUIController::Outcome outcome,
                                const wxString& message) {
    using Operation = VEQUIController::Operation;
    // A finished scan goes to the Scan tab, a connection to both tabs and all other work to the
    // Mailbox tab.
    m_gaugeValue = outcome == VEQUIController::Outcome::DONE ? 100 : 0;
    const MessagePage page = operation == Operation::SCAN      ? MessagePage::SCAN
                             : operation == Operation::CONNECT ? MessagePage::ALL
                                                               : MessagePage::MAILBOX;
    // The application's plug-in saves where its chooser pointed; inside the
    // plug-in dialog the host writes the files out.
    const wxString folder = m_controller->IsPluginMode() ? wxString() : LastSaveFolder();
    wxString text = message;
    // A cancellation with no message reads "Cancelled." A success replaces the message for a scan,
    // retrieval or deletion; for example, a retrieval in the application with last folder F reads
    // "The job has been saved in F."
    if (outcome == VEQUIController::Outcome::CANCELLED && message.empty()) {
        text = _("Cancelled.");
    } else if (outcome == VEQUIController::Outcome::DONE) {
        switch (operation) {
        case Operation::SCAN:
            text = folder.empty() ? _("The scan is complete.")
                                  : wxString::Format(_("The scan is complete and saved in %s."), folder);
            break;
        case Operation::RETRIEVE:
            text = folder.empty() ? _("The job has been retrieved.")
                                  : wxString::Format(_("The job has been saved in %s."), folder);
            break;
        case Operation::DELETE_JOB:
            text = _("The job has been deleted.");
            break;
        default:
            break;
        }
    }
    // A successful refresh shows the job count instead of a message.
    if (operation == Operation::REFRESH && outcome == VEQUIController::Outcome::DONE) {
        ShowJobCount();
    } else {
        SetProgressText(text, page);
    }
    if (operation == Operation::OPEN_MAILBOX) {
        // Any finish reported here for opening a mailbox leaves no mailbox shown.
        m_mailboxPage->CloseMailbox(_("No mailbox open."));
    }
    if (operation == Operation::CONNECT) {
        m_connectionText->SetLabel(_("Not connected"));
    }
    UpdateControls();
    // Deleting and refreshing never end an unattended run or the dialog. Any other success ends
    // the dialog with wxID_OK; any other outcome fails the run with its text.
    if (operation == Operation::DELETE_JOB || operation == Operation::REFRESH) {
        return;
    }
    if (outcome == VEQUIController::Outcome::DONE) {
        m_autorunPending = false;
        EndDialog(wxID_OK);
    } else {
        FailAutorun(text);
    }
}

void VEQUI::OnServerDiscovered(const wxString& address, const wxString& name) {
    AddServerChoice(address, name);
    // Only the first answer, while nothing is connected or running, is put in the field, so a
    // choice the user is making is left alone.
    if (m_foundAddresses.empty() && !m_controller->IsConnected() &&
        m_controller->GetActivity() == VEQUIController::Activity::NONE) {
        ShowServerChoice(ServerChoiceLabel(address, name));  // the first one found is offered
    }
    // Every answer is counted, so OnDiscoveryFinished knows how many controllers replied.
    m_foundAddresses.push_back(address);
    SetProgressText(wxString::Format(_("Found %s (%s)"), name, address));
}

void VEQUI::OnDiscoveryFinished() {
    m_findButton->Enable();
    // With no answer the user is asked to type one, and with several to choose one. With exactly
    // one answer the "Found" message stays.
    if (m_foundAddresses.empty()) {
        SetProgressText(_("No controller answered. Type the address of one."));
    } else if (m_foundAddresses.size() > 1) {
        SetProgressText(wxString::Format(_("%u controllers found: choose one in the list."),
                                         static_cast<unsigned>(m_foundAddresses.size())));
    }
    // If the field is still empty, the first listed entry is offered, which is a recent server
    // when no controller answered.
    if (m_serverCombo->GetCount() > 0 && m_serverCombo->GetValue().empty()) {
        ShowServerChoice(m_serverCombo->GetString(0));  // a recent one, when none answered
    }
}
