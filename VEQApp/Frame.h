// Veqora's main window: fixed size, its whole content the application
// plug-in's panel. Ctrl+Q asks the application to quit.
#pragma once

#include <wx/frame.h>

class VEQAppPlugin;

class Frame : public wxFrame {
public:
    Frame();
    ~Frame() override;

    // The focus given to the window (as a closing about box gives it back)
    // goes to the panel's control: the frame itself takes no keys, Ctrl+Q
    // among them.
    void SetFocus() override;

private:
    VEQAppPlugin* m_appPlugin;
    wxWindow* m_panel;
};
