// The rows of a mailbox's job list, drawn from the jobs when they are shown
// (a virtual list): a mailbox of any size is shown at once, and a change to
// it costs the user-interface thread no more than a small one.
#pragma once

#include <vector>

#include <wx/listctrl.h>

#include "VEQTypes.h"

class JobListView : public wxListCtrl {
public:
    enum Column { NAME_COLUMN = 0, PAGES_COLUMN, SIZE_COLUMN, DATE_COLUMN };

    // jobs (and sizeHidden: the size column shows nothing) belong to the
    // owner and outlive the view; ShowJobs tells that they changed.
    JobListView(wxWindow* parent, const std::vector<VEQTypes::VEQScannedJob>& jobs, const bool& sizeHidden);

    // The rows become those of the jobs now; nothing stays selected.
    void ShowJobs();
    // The width the texts of column take: at least that of each row's text.
    int TextWidth(int column) const;

protected:
    wxString OnGetItemText(long item, long column) const override;

private:
    const std::vector<VEQTypes::VEQScannedJob>& m_jobs;
    const bool& m_sizeHidden;
};
