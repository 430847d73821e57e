/*
 * Shows wxFileDialog for saving and keeps the typed name's extension in step with the chosen file
 * type. The wildcard is parsed into one extension list per type, in the dialog's order. A GTK
 * notify::filter handler finds the newly selected filter's position, takes that list, and rewrites
 * the name through WithExtension. The handler reads the lists through a pointer, so it is
 * connected only while the dialog runs.
 */
#include "SaveFileDialog.h"

#include <vector>

#include <gtk/gtk.h>
#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/intl.h>
#include <wx/tokenzr.h>

#include "FormatFileName.h"

namespace {

// The extensions of each file type of wildcard, in the dialog's order.
std::vector<std::vector<wxString>> FileTypeExtensions(const wxString& wildcard) {
    wxArrayString descriptions;
    wxArrayString patterns;
    wxParseCommonDialogsFilter(wildcard, descriptions, patterns);
    std::vector<std::vector<wxString>> types;
    for (const wxString& typePatterns : patterns) {
        std::vector<wxString> extensions;
        wxStringTokenizer tokens(typePatterns, ";");
        while (tokens.HasMoreTokens()) {
            const wxString pattern = tokens.GetNextToken().Trim(true).Trim(false);
            // Only plain "*.ext" patterns count. "*", "*.*" or "*.t*" add nothing, so such a type
            // may get an empty list, which WithExtension leaves unchanged.
            if (pattern.StartsWith("*.") && pattern.length() > 2 && !pattern.Mid(2).Contains("*")) {
                extensions.push_back(pattern.Mid(2));
            }
        }
        types.push_back(extensions);
    }
    return types;
}

// Called by the toolkit when the chosen file type changes.
void OnFileTypeChanged(GObject* object, GParamSpec*, gpointer data) {
    const auto& types = *static_cast<const std::vector<std::vector<wxString>>*>(data);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(object);
    GSList* filters = gtk_file_chooser_list_filters(chooser);
    // The filter's position in the chooser's own list is used as the index into types, which
    // follow the wildcard's order.
    const gint index = g_slist_index(filters, gtk_file_chooser_get_filter(chooser));
    g_slist_free(filters);
    if (index < 0 || static_cast<size_t>(index) >= types.size()) {
        return;
    }
    gchar* typed = gtk_file_chooser_get_current_name(chooser);
    if (!typed) {
        return;
    }
    const wxString name = wxString::FromUTF8(typed);
    g_free(typed);
    const wxString renamed = WithExtension(name, types[static_cast<size_t>(index)]);
    // An empty name is left alone: WithExtension would turn "" into ".pdf".
    if (!name.empty() && renamed != name) {
        gtk_file_chooser_set_current_name(chooser, renamed.utf8_str());
    }
}

}  // namespace

bool ShowSaveFileDialog(const wxString& folder, const wxString& name, const wxString& wildcard, int filterIndex,
                        wxString& path, int& chosenFilterIndex) {
    std::vector<std::vector<wxString>> types = FileTypeExtensions(wildcard);
    wxFileDialog dialog(nullptr, _("Save Scan"), folder, name, wildcard, wxFD_SAVE, wxDefaultPosition,
                        wxDefaultSize);
    dialog.SetFilterIndex(filterIndex);
    // Connected once the dialog shows the given name and type; disconnected
    // before the types it reads go.
    const gulong following =
        g_signal_connect(dialog.GetHandle(), "notify::filter", G_CALLBACK(OnFileTypeChanged), &types);
    const bool chosen = dialog.ShowModal() != wxID_CANCEL;
    // Disconnected before types goes out of scope, since the handler holds a pointer to it.
    g_signal_handler_disconnect(dialog.GetHandle(), following);
    if (chosen) {
        path = dialog.GetPath();
        chosenFilterIndex = dialog.GetFilterIndex();
    }
    return chosen;
}
