// The panel's status line: a text shown whole, however long (a folder's full
// path in a failure), wrapped to the line's width between words, or inside a
// word too long for a line, and as many lines high as the text takes.
#pragma once

#include <wx/stattext.h>

class StatusText : public wxStaticText {
public:
    StatusText(wxWindow* parent, const wxString& name);

    void SetText(const wxString& text);

private:
    // Makes the line as high as the text wrapped to its width; the parent's
    // layout gives the new height.
    void FitHeight();

    int m_fittedWidth = -1;
};
