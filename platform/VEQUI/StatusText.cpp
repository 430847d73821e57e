#include "StatusText.h"

#include <gtk/gtk.h>

StatusText::StatusText(wxWindow* parent, const wxString& name)
    : wxStaticText(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxST_NO_AUTORESIZE, name) {
    // The label draws the wrapped lines; a word longer than a line is broken
    // between letters.
    GtkLabel* label = GTK_LABEL(GetHandle());
    gtk_label_set_line_wrap(label, TRUE);
    gtk_label_set_line_wrap_mode(label, PANGO_WRAP_WORD_CHAR);
    // Without a small minimum width, its best width, the whole text's on one
    // line, would widen the window.
    SetMinSize(wxSize(1, -1));
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        if (event.GetSize().x != m_fittedWidth) {
            CallAfter([this]() { FitHeight(); });
        }
        event.Skip();
    });
}

void StatusText::SetText(const wxString& text) {
    SetLabel(text);
    FitHeight();
}

void StatusText::FitHeight() {
    const int width = GetClientSize().x;
    if (width <= 0) {
        return;
    }
    m_fittedWidth = width;
    // The lines as the label wraps them: its font, its width, its wrapping.
    PangoLayout* layout = gtk_widget_create_pango_layout(GetHandle(), GetLabel().utf8_str());
    pango_layout_set_width(layout, width * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    int textWidth = 0;
    int textHeight = 0;
    pango_layout_get_pixel_size(layout, &textWidth, &textHeight);
    g_object_unref(layout);
    if (GetMinSize().y != textHeight) {
        SetMinSize(wxSize(1, textHeight));
        GetParent()->Layout();
    }
}
