#include "JobListView.h"

#include <algorithm>
#include <set>

#include <wx/intl.h>

// Both references are kept, not copied, so later changes to the owner's vector and flag show in
// the rows. With wxLC_VIRTUAL the list stores no rows, only a count.
JobListView::JobListView(wxWindow* parent, const std::vector<VEQTypes::VEQScannedJob>& jobs,
                         const bool& sizeHidden)
    : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_VIRTUAL,
                 wxDefaultValidator, "JobList"),
      m_jobs(jobs),
      m_sizeHidden(sizeHidden) {
    AppendColumn(_("Name"), wxLIST_FORMAT_LEFT);
    AppendColumn(_("Pages"), wxLIST_FORMAT_RIGHT);
    AppendColumn(_("Size"), wxLIST_FORMAT_RIGHT);
    AppendColumn(_("Date"), wxLIST_FORMAT_LEFT);
}

void JobListView::ShowJobs() {
    // Emptied first, so that no selection or focus of the rows before stays.
    DeleteAllItems();
    // The count alone decides how many rows the list asks OnGetItemText for, with indices 0 to
    // size minus 1.
    SetItemCount(static_cast<long>(m_jobs.size()));
    Refresh();
}

wxString JobListView::OnGetItemText(long item, long column) const {
    // A row outside the vector gets empty text rather than an out-of-range read.
    if (item < 0 || static_cast<size_t>(item) >= m_jobs.size()) {
        return wxString();
    }
    const VEQTypes::VEQScannedJob& job = m_jobs[static_cast<size_t>(item)];
    switch (column) {
        case NAME_COLUMN: return job.m_name;
        case PAGES_COLUMN: return wxString::Format("%d", job.m_pageCount);
        // When the flag is set, the size column is empty in every row, but the job keeps its size
        // text.
        case SIZE_COLUMN: return m_sizeHidden ? wxString() : job.m_sizeText;
        case DATE_COLUMN: return job.m_dateText;
        default: return wxString();
    }
}

int JobListView::TextWidth(int column) const {
    // Texts that differ only in their digits are measured once, with every
    // digit the widest one: no row's text is wider than that.
    wxChar widestDigit = '0';
    // Starts at 0 so the first digit measured always becomes the widest.
    int widestDigitWidth = 0;
    for (wxChar digit = '0'; digit <= '9'; ++digit) {
        const int width = GetTextExtent(wxString(digit)).GetWidth();
        if (width > widestDigitWidth) {
            widestDigit = digit;
            widestDigitWidth = width;
        }
    }
    // With D the widest digit, "12" and "47" both become "DD", so the set measures them once. A
    // mailbox of a thousand jobs with three-digit page counts needs only a few measurements.
    std::set<wxString> forms;
    for (long row = 0; row < static_cast<long>(m_jobs.size()); ++row) {
        wxString form = OnGetItemText(row, column);
        for (auto c = form.begin(); c != form.end(); ++c) {
            if (*c >= '0' && *c <= '9') {
                *c = widestDigit;
            }
        }
        forms.insert(form);
    }
    int widest = 0;
    for (const wxString& form : forms) {
        widest = std::max(widest, GetTextExtent(form).GetWidth());
    }
    return widest;
}
