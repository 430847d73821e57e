#include "MessageBox.h"

#include <wx/dcclient.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace {

// A title bar's icon, its buttons and their spacing, at 96 dpi.
constexpr int kTitleBarFurniture = 160;
constexpr int kTextWidth = 360;
constexpr int kBorder = 16;

// The width a title bar needs for title: its text in a bold font somewhat
// larger than the dialog's (window managers draw titles so), and the furniture.
int TitleBarWidth(wxWindow& box, const wxString& title) {
    wxClientDC dc(&box);
    dc.SetFont(box.GetFont().Bold().Scaled(1.2f));
    return dc.GetTextExtent(title).x + box.FromDIP(kTitleBarFurniture);
}

}  // namespace

void ShowMessageBox(const wxString& message, const wxString& title, wxWindow* parent) {
    wxDialog box(parent, wxID_ANY, title);
    auto* text = new wxStaticText(&box, wxID_ANY, message);
    text->Wrap(box.FromDIP(kTextWidth));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(text, 1, wxALL, box.FromDIP(kBorder));
    sizer->Add(box.CreateSeparatedButtonSizer(wxOK), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, box.FromDIP(kBorder));
    sizer->SetMinSize(wxSize(TitleBarWidth(box, title), -1));
    box.SetSizerAndFit(sizer);
    box.Centre(wxBOTH);
    box.ShowModal();
}
