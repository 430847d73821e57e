#include "MailboxPage.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "ClassicScrollBars.h"
#include "JobListView.h"

namespace {

constexpr int NAME_COLUMN = JobListView::NAME_COLUMN;
constexpr int SIZE_COLUMN = JobListView::SIZE_COLUMN;

// Room around a cell's text, and the least a job's name gets.
constexpr int kCellPadding = 16;
// Used as the floor in FitColumns when the other columns leave less room than this.
constexpr int kMinNameWidth = 90;

wxButton* MakeButton(wxWindow* parent, const wxString& label, const wxString& name) {
    // The last argument is the window's name, not its label.
    return new wxButton(parent, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, 0,
                        wxDefaultValidator, name);
}

void Call(const std::function<void()>& handler) {
    // A handler the owner never set is skipped, so a click does nothing.
    if (handler) {
        handler();
    }
}

}  // namespace

MailboxPage::MailboxPage(wxWindow* parent) : wxPanel(parent, wxID_ANY) {
    auto* grid = new wxFlexGridSizer(2, wxSize(10, 8));
    // Column 1 holds the fields and takes all spare width; the labels keep their own width.
    grid->AddGrowableCol(1, 1);
    grid->Add(new wxStaticText(this, wxID_ANY, _("Mailbox:")), 0, wxALIGN_CENTER_VERTICAL);
    // wxTE_PROCESS_ENTER makes Enter send wxEVT_TEXT_ENTER, which is bound below to open the
    // mailbox.
    m_name = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                            wxTE_PROCESS_ENTER, wxDefaultValidator, "MailboxName");
    grid->Add(m_name, 1, wxEXPAND);
    grid->Add(new wxStaticText(this, wxID_ANY, _("Password:")), 0, wxALIGN_CENTER_VERTICAL);
    m_password = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                wxTE_PASSWORD | wxTE_PROCESS_ENTER, wxDefaultValidator,
                                "MailboxPassword");
    grid->Add(m_password, 1, wxEXPAND);
    m_openButton = MakeButton(this, _("Open"), "OpenMailbox");

    m_caption = new wxStaticText(this, wxID_ANY, _("No mailbox open."));
    // The list keeps references to m_jobs and m_sizeHidden; it is a child of this page and is
    // destroyed with it, so those members outlive it.
    m_list = new JobListView(this, m_jobs, m_sizeHidden);
    UseClassicScrollBars(m_list);
    m_list->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        // Skip lets the list handle the resize itself; CallAfter delays the refit until that
        // handling is done.
        CallAfter(&MailboxPage::FitColumns);  // once the new client size is known
    });
    // A column dragged wider would push the others out of view: the columns
    // go back to fitting their texts.
    m_list->Bind(wxEVT_LIST_COL_END_DRAG, [this](wxListEvent& event) {
        event.Skip();
        CallAfter(&MailboxPage::FitColumns);
    });
    // The rows are drawn by the list's first child window (the header is the
    // second), which gets the mouse.
    if (wxWindow* rows = RowsWindow()) {
        // One handler serves both motion and entering.
        const auto pointerAt = [this](wxMouseEvent& event) {
            event.Skip();
            ShowRowTip(event.GetPosition());
        };
        rows->Bind(wxEVT_MOTION, pointerAt);
        // Entering counts as a move: the pointer may come back from the tooltip
        // window that it landed on, onto another row.
        rows->Bind(wxEVT_ENTER_WINDOW, pointerAt);
        rows->Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& event) {
            event.Skip();
            // wxDefaultPosition makes ShowRowTip find no row, which removes the tip.
            ShowRowTip(wxDefaultPosition);
        });
    }

    m_retrieveButton = MakeButton(this, _("Retrieve"), "RetrieveJob");
    m_deleteButton = MakeButton(this, _("Delete"), "DeleteJob");
    m_refreshButton = MakeButton(this, _("Refresh"), "RefreshJobs");
    // Narrower than a default button of its long label (which leaves no gap before Delete in
    // the opening width): its label with a little padding, as tall as the row.
    m_mapButton = new wxButton(this, wxID_ANY, _("Map to Folder..."), wxDefaultPosition, wxDefaultSize,
                               wxBU_EXACTFIT, wxDefaultValidator, "MapToFolder");
    m_mapButton->SetMinSize(wxSize(m_mapButton->GetBestSize().x + 16, -1));
    // Hidden until ShowMapButton is called.
    m_mapButton->Hide();

    m_openButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Call(m_onOpen); });
    // Enter in either field opens the mailbox, just as the button does.
    m_name->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { Call(m_onOpen); });
    m_password->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { Call(m_onOpen); });
    m_retrieveButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Call(m_onRetrieve); });
    // Activating a row (for example, a double-click) retrieves the job, just as the Retrieve
    // button does.
    m_list->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { Call(m_onRetrieve); });
    m_deleteButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Call(m_onDelete); });
    m_refreshButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Call(m_onRefresh); });
    m_mapButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Call(m_onMapToFolder); });

    auto* openRow = new wxBoxSizer(wxHORIZONTAL);
    openRow->Add(grid, 1, wxEXPAND);
    openRow->Add(m_openButton, 0, wxALIGN_BOTTOM | wxLEFT, 10);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(m_refreshButton, 0);
    buttons->Add(m_mapButton, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    // Pushes Delete and Retrieve to the right edge; Refresh and Map stay on the left.
    buttons->AddStretchSpacer(1);
    buttons->Add(m_deleteButton, 0, wxRIGHT, 8);
    buttons->Add(m_retrieveButton, 0);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(openRow, 0, wxEXPAND | wxALL, 12);
    sizer->Add(m_caption, 0, wxEXPAND | wxLEFT | wxRIGHT, 12);
    sizer->Add(m_list, 1, wxEXPAND | wxALL, 12);
    sizer->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    SetSizer(sizer);
    // Not connected, no mailbox, idle: every control starts disabled.
    UpdateControls(false, false, true);
}

wxString MailboxPage::GetMailboxName() const {
    return m_name->GetValue();
}

wxString MailboxPage::GetMailboxPassword() const {
    return m_password->GetValue();
}

void MailboxPage::SetCredentials(const wxString& name, const wxString& password) {
    m_name->ChangeValue(name);
    m_password->ChangeValue(password);
}

void MailboxPage::ShowMailbox(const wxString& name, const std::vector<VEQTypes::VEQScannedJob>& jobs) {
    // An empty name stands for the default mailbox.
    m_caption->SetLabel(name.empty() ? _("Jobs in the default mailbox:")
                                     : wxString::Format(_("Jobs in mailbox \"%s\":"), name));
    SetJobs(jobs);
}

void MailboxPage::SetJobs(const std::vector<VEQTypes::VEQScannedJob>& jobs) {
    // The selection is saved as a job id before m_jobs is replaced, because the pointer points
    // into the old vector and the job's row may move. For example, job 42 in row 3 that comes back
    // first is selected again in row 0. An id of 0 means nothing was selected.
    const VEQTypes::VEQScannedJob* selected = GetSelectedJob();
    const int selectedId = selected ? selected->m_id : 0;
    m_jobs = jobs;
    // ShowJobs clears the selection, so it is restored only afterwards.
    FillList();
    if (selectedId != 0) {
        SelectJob(selectedId);
    }
}

void MailboxPage::CloseMailbox(const wxString& notice) {
    // The caption is replaced by the notice; the old mailbox name is gone.
    m_jobs.clear();
    FillList();
    m_caption->SetLabel(notice);
}

void MailboxPage::SetSizeColumnHidden(bool hidden) {
    m_sizeHidden = hidden;
    // Refills so the size texts are dropped and the column width becomes 0 (or is measured again).
    FillList();
}

void MailboxPage::FitColumns() {
    // Each column other than the name takes the larger of its header width and its widest text,
    // plus padding; the name takes the rest. For example, a 500-pixel list with columns of 60, 80
    // and 120 gives the name 240; a 200-pixel list gives it 90, and the columns are wider than the
    // list.
    const int columns = m_list->GetColumnCount();
    std::vector<int> widths(static_cast<size_t>(columns), 0);
    for (int column = 0; column < columns; ++column) {
        wxListItem header;
        header.SetMask(wxLIST_MASK_TEXT);
        // GetColumn fills only the header's text, as the mask asks.
        m_list->GetColumn(column, header);
        widths[column] = m_list->GetTextExtent(header.GetText()).GetWidth() + kCellPadding;
        // The name takes the room left (below), whatever its texts.
        if (column != NAME_COLUMN) {
            widths[column] = std::max(widths[column], m_list->TextWidth(column) + kCellPadding);
        }
    }
    if (m_sizeHidden) {
        // A hidden size column gets width 0 even though its header has text.
        widths[SIZE_COLUMN] = 0;
    }
    int others = 0;
    for (int column = 0; column < columns; ++column) {
        others += column == NAME_COLUMN ? 0 : widths[column];
    }
    // The name takes what the other columns leave; a long one is cut, and
    // its row's tooltip shows it whole.
    const int room = m_list->GetClientSize().GetWidth() - others;
    widths[NAME_COLUMN] = std::max(room, kMinNameWidth);
    for (int column = 0; column < columns; ++column) {
        // Widths already right are not set again, so a refit that finds the same widths changes
        // nothing.
        if (m_list->GetColumnWidth(column) != widths[column]) {
            m_list->SetColumnWidth(column, widths[column]);
        }
    }
}

wxWindow* MailboxPage::RowsWindow() const {
    // Returns nullptr when the list has no child window, and every caller then does nothing.
    return m_list->GetChildren().empty() ? nullptr : m_list->GetChildren().front();
}

void MailboxPage::ShowRowTip(const wxPoint& position) {
    wxWindow* rows = RowsWindow();
    if (!rows) {
        return;
    }
    int flags = 0;
    // HitTest gives wxNOT_FOUND off the rows; wxDefaultPosition stands for "no pointer" and skips
    // the hit test.
    const long row = position == wxDefaultPosition ? wxNOT_FOUND : m_list->HitTest(position, flags);
    // The row is also checked against m_jobs before it is used as an index.
    const bool onRow = row >= 0 && static_cast<size_t>(row) < m_jobs.size();
    const wxString tip = onRow ? m_jobs[static_cast<size_t>(row)].m_name : wxString();
    // The tooltip is touched only when its text changes, so moving within one row does not reset
    // it.
    if (rows->GetToolTipText() == tip) {
        return;
    }
    if (tip.empty()) {
        // Having no row removes the tooltip instead of setting an empty one.
        rows->UnsetToolTip();
    } else {
        rows->SetToolTip(tip);
    }
}

void MailboxPage::ShowRowTipAtPointer() {
    wxWindow* rows = RowsWindow();
    if (!rows) {
        return;
    }
    // The screen position is made relative to the rows window; a pointer outside that window
    // counts as no row.
    const wxPoint pointer = rows->ScreenToClient(wxGetMousePosition());
    ShowRowTip(wxRect(rows->GetClientSize()).Contains(pointer) ? pointer : wxDefaultPosition);
}

void MailboxPage::FillList() {
    // The order matters: ShowJobs sets the new count, FitColumns measures the new texts, and the
    // tooltip follows the new rows.
    m_list->ShowJobs();
    FitColumns();
    // The rows moved under a pointer that did not.
    ShowRowTipAtPointer();
}

bool MailboxPage::SelectJob(int jobId) {
    // The first job with that id is selected; if no job has it, false is returned and nothing
    // changes.
    for (size_t i = 0; i < m_jobs.size(); ++i) {
        if (m_jobs[i].m_id == jobId) {
            // The row is both selected and focused; after ShowJobs no other row is selected.
            m_list->SetItemState(static_cast<long>(i), wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                 wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
            m_list->EnsureVisible(static_cast<long>(i));
            return true;
        }
    }
    return false;
}

const VEQTypes::VEQScannedJob* MailboxPage::GetSelectedJob() const {
    // The list allows one selection, so the first selected row is the only one. The pointer stays
    // valid until m_jobs is next replaced or cleared.
    const long row = m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (row < 0 || static_cast<size_t>(row) >= m_jobs.size()) {
        return nullptr;
    }
    return &m_jobs[static_cast<size_t>(row)];
}

// Returns the first job with that id, or nullptr; the pointer points into m_jobs.
const VEQTypes::VEQScannedJob* MailboxPage::FindJob(int jobId) const {
    for (const VEQTypes::VEQScannedJob& job : m_jobs) {
        if (job.m_id == jobId) {
            return &job;
        }
    }
    return nullptr;
}

void MailboxPage::ShowMapButton() {
    m_mapButton->Show();
    // Layout gives the shown button its room in the button row.
    Layout();
}

void MailboxPage::UpdateControls(bool connected, bool mailboxOpen, bool idle) {
    m_name->Enable(connected && idle);
    m_password->Enable(connected && idle);
    m_openButton->Enable(connected && idle);
    // The list follows only whether a mailbox is open, so it can still be scrolled while busy; the
    // action buttons also need idle.
    m_list->Enable(mailboxOpen);
    m_retrieveButton->Enable(mailboxOpen && idle);
    m_deleteButton->Enable(mailboxOpen && idle);
    m_refreshButton->Enable(mailboxOpen && idle);
    m_mapButton->Enable(mailboxOpen && idle);
}
