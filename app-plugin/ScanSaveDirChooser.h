// Asks where a scanned or stored job goes: a save dialog ("Save Scan") whose
// file types are the formats on offer, each once, opened in the last folder a
// job was saved to. The chosen file name ends in the chosen format's
// extension (FormatFileName.h), so the file says what it holds; the name
// field follows the file type chosen (SaveFileDialog.h). When a file the save
// will write exists already (the chosen file, or for a job saved page by page
// the file of each page), the user is asked whether to replace it, by its
// name; "No" brings the dialog back.
//
// A chosen path of 256 UTF-8 bytes or more is refused ("Invalid file"); a
// folder without write access is refused with the access message, and the
// dialog comes back in that folder. An accepted folder becomes the last
// job-save folder of the settings.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include <wx/string.h>

#include "VEQAppPluginExport.h"
#include "VEQTypes.h"

class VEQAPPPLUGIN_API ScanSaveDirChooser {
public:
    using FilterRow = std::pair<VEQTypes::FileFormat, wxString>;

    // The user's side of the chooser; the dialogs by default, replaced in tests.
    struct Prompts {
        // Shows the save dialog; false when cancelled, else path and the
        // chosen filter index are filled in.
        std::function<bool(const wxString& folder, const wxString& name, const wxString& wildcard,
                           int filterIndex, wxString& path, int& chosenFilterIndex)>
            m_askFile;
        std::function<void(const wxString& text, const wxString& caption, long style)> m_showMessage;
        // A yes-or-no question; true for yes.
        std::function<bool(const wxString& text, const wxString& caption)> m_askYesNo;
    };
    static Prompts DialogPrompts();
    // Process-wide; empty functions restore the dialogs.
    static void SetPrompts(const Prompts& prompts);

    ScanSaveDirChooser(const std::vector<VEQTypes::FileFormat>& formats,
                       VEQTypes::FileFormat defaultFormat);

    void Initialize();
    // The pages of the job to be saved (1 when unknown, as before a scan): a
    // job of several pages in a page format is saved as one file per page.
    void SetJobPageCount(int pages) { m_pageCount = pages; }
    // False when the user cancels.
    bool Launch(const wxString& fileName);
    // The offered rows' texts joined with "|".
    wxString GetFilterString();
    VEQTypes::FileFormat GetFilterType() const;
    wxString GetDir() const;
    int GetDefaultIndex() const { return m_defaultIndex; }

private:
    // The format of an offered row; the filter type for an index out of range.
    VEQTypes::FileFormat FormatAt(int filterIndex) const;
    // The names of the files already in the folder that a save to path in
    // format would replace.
    std::vector<wxString> ReplacedFileNames(const wxString& path, VEQTypes::FileFormat format) const;
    // The bytes the proposed file name may take: with the folder the dialog
    // opens in it makes a path the chooser accepts.
    size_t ProposedNameRoom(const wxString& folder) const;

    std::vector<FilterRow> m_allRows;
    std::vector<FilterRow> m_offeredRows;
    int m_defaultIndex;
    VEQTypes::FileFormat m_filterType;
    wxString m_path;
    int m_pageCount = 1;
};
