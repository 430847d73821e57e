/*
 * Shows a borderless, shaped frame holding a picture centred on the first display, with a strip of
 * text lines that scrolls upward through a region of that picture in a loop. The constructor
 * blends a translucent picture onto a copy of the screen behind the frame, renders the lines into
 * one tall bitmap, and places the region with SplashTextRegion. Each timer tick moves an offset
 * down one row, and ShowScrollingRegion redraws the region into m_background from the clean
 * picture; OnPaint only draws m_background. A click, key, focus loss or deactivation closes the
 * frame unless it was made to stay open.
 */
#include "VEQSplashScreen.h"

#include <algorithm>

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/display.h>
#include <wx/settings.h>
#include <wx/utils.h>

#include "KitBitmaps.h"

namespace VEQ {

namespace {

// The region's height counts rows at this many pixels each; the rendered text's own line height is
// not consulted.
constexpr int kLineHeight = 12;
// Period of the continuous scroll timer; each tick moves the text one pixel, so a 120-pixel text
// takes about 9.6 s per loop.
constexpr int kScrollStepMs = 80;

// Keeps the system GUI font's face but sets the size, with the Swiss family as the fallback.
wxFont SplashFont(int points) {
    const wxString face = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).GetFaceName();
    return wxFont(points, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, face);
}

// Start of a span of length placed around centre, kept within [margin, limit - margin].
int PlaceSpan(int centre, int length, int limit, int margin) {
    // Centre 250, length 200, limit 502, margin 10: start 150 ends at 350, within 492, so 150
    // stays. Centre 450: start 350 would end at 550, so it moves to 292. A span longer than limit
    // minus both margins starts at margin and overruns the far edge.
    int start = centre - length / 2;
    if (start + length > limit - margin) start = limit - margin - length;
    return std::max(start, margin);
}

}  // namespace

wxRect SplashTextRegion(const wxSize& picture, const wxPoint& textCentre, size_t lineCount, int visibleLines,
                        int margin, int textWidth) {
    // Shows at most visibleLines rows and never more rows than there are lines; a negative
    // visibleLines counts as zero and gives an empty region, which ShowScrollingRegion skips. With
    // 30 lines and 8 visible, the region is 96 pixels high.
    const int height = static_cast<int>(std::min<size_t>(lineCount, std::max(visibleLines, 0))) * kLineHeight;
    return wxRect(PlaceSpan(textCentre.x, textWidth, picture.x, margin),
                  PlaceSpan(textCentre.y, height, picture.y, margin), textWidth, height);
}

// When the text ends inside the region, the rest of the region repeats the text from its top, so
// the loop has no gap. Text 120, region 96, offset 50: 70 rows from row 50, then 26 rows from row
// 0. At offset 10 the result is {10, 96, 0}.
SplashSlices SplashVisibleRows(int offset, int regionHeight, int textHeight) {
    if (offset + regionHeight > textHeight) {
        const int first = std::max(textHeight - offset, 0);
        return {offset, first, std::min(regionHeight - first, textHeight)};
    }
    return {offset, regionHeight, 0};
}

// Timer ticks go to OnNotify. Mouse events, focus loss, activation of the window or the
// application, and keys all lead to CloseUnlessStaying.
wxBEGIN_EVENT_TABLE(VEQSplashScreen, wxFrame)
    EVT_TIMER(wxID_ANY, VEQSplashScreen::OnNotify)
    EVT_CLOSE(VEQSplashScreen::OnCloseWindow)
    EVT_MOUSE_EVENTS(VEQSplashScreen::OnMouse)
    EVT_KILL_FOCUS(VEQSplashScreen::OnLostFocus)
    EVT_ACTIVATE(VEQSplashScreen::OnActivate)
    EVT_ACTIVATE_APP(VEQSplashScreen::OnActivate)
    EVT_CHAR(VEQSplashScreen::OnChar)
    EVT_PAINT(VEQSplashScreen::OnPaint)
    EVT_MOUSE_CAPTURE_LOST(VEQSplashScreen::OnMouseCaptureLost)
wxEND_EVENT_TABLE()

VEQSplashScreen::VEQSplashScreen(wxWindow* parent, int id, bool closeOnTimer, int interval,
                                 const wxBitmap& picture, const wxArrayString& lines, const wxPoint& textCentre,
                                 int visibleLines, int margin, const wxColour& textColour, bool stayOpen)
    : wxFrame(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize,
              wxBORDER_NONE | wxFRAME_SHAPED | wxFRAME_NO_TASKBAR),
      m_bitmap(picture),
      m_timer(this),
      m_closeOnTimer(closeOnTimer),
      m_interval(interval),
      m_textColour(textColour),
      m_stayOpen(stayOpen),
      m_parent(parent) {
    // Processes pending events before the frame takes its size and copies the screen behind it.
    wxSafeYield();
    if (m_bitmap.IsOk()) {
        const wxSize size = m_bitmap.GetSize();
        const wxRect display = wxDisplay(0u).GetGeometry();
        // A 502x460 picture on a 1920x1080 display goes at (709, 310).
        SetSize((display.width - size.x) / 2, (display.height - size.y) / 2, size.x, size.y);
    }
    // Must follow SetSize: the blend copies the screen at the frame's position.
    MergeSplashBitmapWithBackground();
    m_scrollBitmap = CreateScrollingBitmap(lines);
    // A separate copy that the strip is drawn into, while m_bitmap stays clean for wiping the
    // region on each step.
    if (m_bitmap.IsOk()) m_background = m_bitmap.GetSubBitmap(wxRect(wxPoint(0, 0), m_bitmap.GetSize()));
    // Without both bitmaps, m_scrollRect stays empty and nothing scrolls.
    if (m_background.IsOk() && m_scrollBitmap.IsOk()) {
        m_scrollRect = SplashTextRegion(m_bitmap.GetSize(), textCentre, lines.size(), visibleLines, margin,
                                        m_scrollBitmap.GetWidth());
    }
    m_scrollOffset = 0;
    Show(true);
    // Shown first: a window manager activates only a mapped window, and keys
    // reach the box only once it is the active window. Having no controls,
    // it takes the keys itself, for which it must accept the focus.
    Raise();
    SetCanFocus(true);
    SetFocus();
    ShowScrollingRegion();
    // An interval of 0 starts no timer, so only input or the caller closes the frame.
    if (m_interval != 0) m_timer.StartOnce(m_interval);
    // With the mouse captured, a click anywhere, even outside the frame, reaches OnMouse.
    if (!HasCapture()) CaptureMouse();
}

VEQSplashScreen::~VEQSplashScreen() {
    // Stopped first so that no tick reaches the window while it is being torn down.
    m_timer.Stop();
    // A window must not go while it holds the mouse.
    if (HasCapture()) ReleaseMouse();
    // Focus goes back to the parent unless the parent is itself going.
    if (m_parent && !m_parent->IsBeingDeleted()) {
        m_parent->SetFocus();
        m_parent->Raise();
    }
    Hide();
}

void VEQSplashScreen::MergeSplashBitmapWithBackground() {
    // Without alpha the picture is shown as it is.
    if (!m_bitmap.IsOk() || !m_bitmap.HasAlpha()) return;
    const wxSize size = m_bitmap.GetSize();
    // 24 bits: the copy of the screen has no alpha.
    wxBitmap behind(size.x, size.y, 24);
    {
        wxScreenDC screen;
        wxMemoryDC copy(behind);
        const wxPoint at = GetPosition();
        copy.Blit(0, 0, size.x, size.y, &screen, at.x, at.y);
    }
    const wxImage screenImage = behind.ConvertToImage();
    wxImage picture = m_bitmap.ConvertToImage();
    wxImage blended(size.x, size.y, false);
    for (int y = 0; y < size.y; ++y) {
        for (int x = 0; x < size.x; ++x) {
            const int alpha = picture.GetAlpha(x, y);
            auto mix = [alpha](int under, int over) {
                // Alpha 128 over a black screen pixel with a picture value of 255 gives (0*127 +
                // 255*128)/255 = 128.
                return static_cast<unsigned char>((under * (255 - alpha) + over * alpha) / 255);
            };
            blended.SetRGB(x, y, mix(screenImage.GetRed(x, y), picture.GetRed(x, y)),
                           mix(screenImage.GetGreen(x, y), picture.GetGreen(x, y)),
                           mix(screenImage.GetBlue(x, y), picture.GetBlue(x, y)));
        }
    }
    // The result has no alpha; the copy of the screen is taken once and does not follow later
    // changes behind the frame.
    m_bitmap = wxBitmap(blended);
}

wxBitmap VEQSplashScreen::CreateScrollingBitmap(const wxArrayString& lines) {
    wxFont font = SplashFont(9);
    {
        wxClientDC dc(this);
        dc.SetFont(font);
        // Falls back to 7 points when a 9-point character is more than 16 pixels high.
        if (dc.GetCharHeight() > 16) font = SplashFont(7);
    }
    return QMVBitmapFactory::CreateTextBitmap(wxDefaultSize, wxDefaultPosition, font, lines, m_textColour, 0, 1);
}

void VEQSplashScreen::ShowScrollingRegion() {
    if (!m_background.IsOk() || !m_scrollBitmap.IsOk() || m_scrollRect.IsEmpty()) return;
    {
        wxMemoryDC target(m_background);
        wxMemoryDC clean;
        clean.SelectObjectAsSource(m_bitmap);
        // Wipes the region with the clean picture so that the previous frame's text leaves no
        // trace.
        target.Blit(m_scrollRect.x, m_scrollRect.y, m_scrollRect.width, m_scrollRect.height, &clean,
                    m_scrollRect.x, m_scrollRect.y);
        const SplashSlices rows = SplashVisibleRows(m_scrollOffset, m_scrollRect.height, m_scrollBitmap.GetHeight());
        // Slices never exceed the narrower of the region and the text.
        const int width = std::min(m_scrollRect.width, m_scrollBitmap.GetWidth());
        if (rows.firstHeight > 0) {
            target.DrawBitmap(m_scrollBitmap.GetSubBitmap(wxRect(0, rows.firstRow, width, rows.firstHeight)),
                              m_scrollRect.x, m_scrollRect.y, true);
        }
        if (rows.secondHeight > 0) {
            target.DrawBitmap(m_scrollBitmap.GetSubBitmap(wxRect(0, 0, width, rows.secondHeight)), m_scrollRect.x,
                              m_scrollRect.y + rows.firstHeight, true);
        }
    }
    // Only the region is invalidated, and Update paints it at once instead of waiting for idle
    // time.
    RefreshRect(m_scrollRect, false);
    Update();
}

void VEQSplashScreen::CloseUnlessStaying() {
    if (!m_stayOpen) Close(true);
}

void VEQSplashScreen::OnNotify(wxTimerEvent&) {
    TimerStep();
}

void VEQSplashScreen::TimerStep() {
    if (m_closeOnTimer && !m_stayOpen) {
        Close(true);
        return;
    }
    // The first, one-shot tick (m_interval) switches to continuous scrolling. With an interval of
    // 3000, scrolling starts after 3 s at one step per 80 ms.
    if (m_timer.IsOneShot()) m_timer.Start(kScrollStepMs, wxTIMER_CONTINUOUS);
    // Wraps at the text's height, so SplashVisibleRows always gets an offset in [0, height).
    if (m_scrollBitmap.IsOk() && ++m_scrollOffset >= m_scrollBitmap.GetHeight()) m_scrollOffset = 0;
    ShowScrollingRegion();
}

void VEQSplashScreen::OnCloseWindow(wxCloseEvent&) {
    if (HasCapture()) ReleaseMouse();
    m_timer.Stop();
    // Destroy only schedules deletion for idle time, so the closed frame lingers hidden until
    // then.
    Destroy();
}

void VEQSplashScreen::OnMouse(wxMouseEvent& event) {
    if (event.ButtonDown()) CloseUnlessStaying();
    // Skipped so that default handling still runs.
    event.Skip();
}

void VEQSplashScreen::OnLostFocus(wxFocusEvent& event) {
    CloseUnlessStaying();
    event.Skip();
}

void VEQSplashScreen::OnActivate(wxActivateEvent& event) {
    if (!event.GetActive()) CloseUnlessStaying();
    event.Skip();
}

void VEQSplashScreen::OnChar(wxKeyEvent& event) {
    CloseUnlessStaying();
    event.Skip();
}

void VEQSplashScreen::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    if (m_background.IsOk()) dc.DrawBitmap(m_background, 0, 0, false);
}

// CaptureMouse needs a handler for this event; there is nothing to undo.
void VEQSplashScreen::OnMouseCaptureLost(wxMouseCaptureLostEvent&) {}

}  // namespace VEQ
