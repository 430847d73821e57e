#include <wx/app.h>
#include <wx/weakref.h>

#include "AboutScreen.h"
#include "DropwellUIEntryPoints.h"
#include "VEQSplashScreen.h"

void ShowVEQAboutScreen(wxWindow* parent) {
    // One about box at a time: a second click on About, or one queued while
    // the first box was being built, brings the open box forward instead of
    // stacking another under it.
    static wxWeakRef<VEQ::VEQSplashScreen> open;
    // A closed box lingers, hidden, until the next idle time deletes it.
    if (open && open->IsShown() && !wxPendingDelete.Member(open.get())) {
        open->Raise();
        return;
    }
    open = OpenAboutScreen(parent);
}
