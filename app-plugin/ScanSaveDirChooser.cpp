#include "ScanSaveDirChooser.h"

#include <algorithm>

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>

#include "FormatFileName.h"
#include "SaveFileDialog.h"
#include "VEQConfig.h"
#include "VEQDataSource.h"
#include "VEQUIUtil.h"

namespace {

// The longest path, in UTF-8 bytes, that a job may be saved to, plus one.
constexpr size_t kPathLimitBytes = 256;

ScanSaveDirChooser::Prompts& CurrentPrompts() {
    static ScanSaveDirChooser::Prompts prompts = ScanSaveDirChooser::DialogPrompts();
    return prompts;
}

}  // namespace

ScanSaveDirChooser::Prompts ScanSaveDirChooser::DialogPrompts() {
    Prompts prompts;
    prompts.m_askFile = ShowSaveFileDialog;
    prompts.m_showMessage = [](const wxString& text, const wxString& caption, long style) {
        wxMessageBox(text, caption, style, nullptr);
    };
    prompts.m_askYesNo = [](const wxString& text, const wxString& caption) {
        wxMessageDialog question(nullptr, text, caption, wxYES_NO | wxNO_DEFAULT | wxICON_WARNING);
        return question.ShowModal() == wxID_YES;
    };
    return prompts;
}

void ScanSaveDirChooser::SetPrompts(const Prompts& prompts) {
    const Prompts dialogs = DialogPrompts();
    CurrentPrompts().m_askFile = prompts.m_askFile ? prompts.m_askFile : dialogs.m_askFile;
    CurrentPrompts().m_showMessage = prompts.m_showMessage ? prompts.m_showMessage : dialogs.m_showMessage;
    CurrentPrompts().m_askYesNo = prompts.m_askYesNo ? prompts.m_askYesNo : dialogs.m_askYesNo;
}

ScanSaveDirChooser::ScanSaveDirChooser(const std::vector<VEQTypes::FileFormat>& formats,
                                       VEQTypes::FileFormat defaultFormat)
    : m_defaultIndex(0), m_filterType(VEQTypes::PDF) {
    Initialize();
    for (VEQTypes::FileFormat format : formats) {
        // A controller may list a format twice (as the default and again
        // among the others): the dialog shows each format once.
        const bool offered = std::any_of(m_offeredRows.begin(), m_offeredRows.end(),
                                         [format](const FilterRow& row) { return row.first == format; });
        for (const FilterRow& row : m_allRows) {
            if (offered || row.first != format) {
                continue;
            }
            m_offeredRows.push_back(row);
            if (format == defaultFormat) {
                m_defaultIndex = static_cast<int>(m_offeredRows.size()) - 1;
            }
            break;
        }
    }
    if (!m_offeredRows.empty()) {
        m_filterType = m_offeredRows.front().first;
    }
}

void ScanSaveDirChooser::Initialize() {
    const std::pair<VEQTypes::FileFormat, wxString> names[] = {
        {VEQTypes::PDF, _("PDF")}, {VEQTypes::TIFF, _("TIFF")}, {VEQTypes::JPEG, _("JPEG")},
        {VEQTypes::XPS, _("XPS")}, {VEQTypes::RAW, _("RAW")},   {VEQTypes::BMP, _("BMP")},
        {VEQTypes::COMPACT_PDF, _("COMPACT_PDF")}, {VEQTypes::COMPACT_XPS, _("COMPACT_XPS")},
    };
    m_allRows.clear();
    for (const auto& name : names) {
        wxString patterns;
        for (const wxString& extension : FormatExtensions(name.first)) {
            patterns += (patterns.empty() ? "*." : ";*.") + extension;
        }
        m_allRows.push_back({name.first, name.second + "|" + patterns});
    }
    m_filterType = VEQTypes::PDF;
}

wxString ScanSaveDirChooser::GetFilterString() {
    wxString filter;
    for (size_t i = 0; i < m_offeredRows.size(); ++i) {
        if (i > 0) {
            filter += "|";
        }
        filter += m_offeredRows[i].second;
    }
    return filter;
}

VEQTypes::FileFormat ScanSaveDirChooser::GetFilterType() const {
    return m_filterType;
}

wxString ScanSaveDirChooser::GetDir() const {
    return m_path;
}

bool ScanSaveDirChooser::Launch(const wxString& fileName) {
    std::shared_ptr<VEQConfig> config = VEQDataSource::Get().GetConfig();
    wxString folder = config ? config->GetLastSaveJobPath() : wxString();
    if (folder.empty() || !wxDirExists(folder)) {
        folder.clear();
    }
    int filterIndex = m_defaultIndex;
    // The name shown is that of the file the default format writes.
    wxString name = WithFormatExtension(fileName.empty() ? _("Untitled") : fileName, FormatAt(filterIndex));
    const Prompts& prompts = CurrentPrompts();
    for (;;) {
        wxString path;
        int chosenIndex = filterIndex;
        if (!prompts.m_askFile(folder, name, GetFilterString(), filterIndex, path, chosenIndex)) {
            return false;
        }
        const VEQTypes::FileFormat chosenFormat = FormatAt(chosenIndex);
        // The file's extension says what it holds: that of the format chosen.
        path = WithFormatExtension(path, chosenFormat);
        if (path.utf8_str().length() >= kPathLimitBytes) {
            prompts.m_showMessage(_("Invalid file"), VEQUIUtil::GetAppName(), wxOK | wxICON_ERROR);
            continue;
        }
        const wxFileName chosen(path);
        const wxString chosenFolder = chosen.GetPath(wxPATH_GET_VOLUME);
        if (!wxFileName::IsDirWritable(chosenFolder)) {
            folder = chosenFolder;
            if (fileName.empty()) {
                name = chosen.GetFullName();
            }
            prompts.m_showMessage(_("Please check this folder can be accessed and that you have read/write access."),
                                  VEQUIUtil::GetAppName(), wxOK | wxICON_WARNING);
            continue;
        }
        // Anything under that name, a link too, is what the save would replace.
        if (chosen.Exists(wxFILE_EXISTS_ANY | wxFILE_EXISTS_NO_FOLLOW) &&
            !prompts.m_askYesNo(wxString::Format(_("A file named \"%s\" already exists in %s. Do you want to replace it?"),
                                                 chosen.GetFullName(), chosenFolder),
                                VEQUIUtil::GetAppName())) {
            // The dialog comes back as the user left it.
            folder = chosenFolder;
            name = chosen.GetFullName();
            filterIndex = chosenIndex;
            continue;
        }
        m_path = path;
        if (config) {
            config->SetLastSaveJobPath(chosenFolder);
        }
        m_filterType = chosenFormat;
        return true;
    }
}

VEQTypes::FileFormat ScanSaveDirChooser::FormatAt(int filterIndex) const {
    return filterIndex >= 0 && static_cast<size_t>(filterIndex) < m_offeredRows.size()
               ? m_offeredRows[static_cast<size_t>(filterIndex)].first
               : m_filterType;
}
