/*
 * Asks the user where to save a job. The constructor narrows the built-in rows of format and
 * wildcard to the formats offered. Launch then proposes a name and loops on the prompts until a
 * path passes the length, writable-folder and replace checks, after which GetDir and GetFilterType
 * give the result. The prompts live in one static set, the real dialogs by default, which
 * SetPrompts can replace piece by piece, so every chooser uses the same set. For page-by-page
 * saves, the files that would be replaced are found by scanning the folder for page-numbered
 * names.
 */
#include "ScanSaveDirChooser.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>

#include "FormatFileName.h"
#include "JobFileNames.h"
#include "SaveFileDialog.h"
#include "VEQConfig.h"
#include "VEQDataSource.h"
#include "VEQUIUtil.h"

namespace {

// The longest path, in UTF-8 bytes, that a job may be saved to, plus one.
constexpr size_t kPathLimitBytes = 256;

ScanSaveDirChooser::Prompts& CurrentPrompts() {
    // A function-local static, set to the real dialogs on first use and shared by every chooser
    // afterwards.
    static ScanSaveDirChooser::Prompts prompts = ScanSaveDirChooser::DialogPrompts();
    return prompts;
}

// The question before files are replaced, naming each of them.
wxString ReplaceQuestion(const std::vector<wxString>& names, const wxString& folder) {
    // One file gets its own sentence. Several are quoted and joined, as in "\"Scan1.tif\",
    // \"Scan2.tif\"".
    if (names.size() == 1) {
        return wxString::Format(_("A file named \"%s\" already exists in %s. Do you want to replace it?"),
                                names.front(), folder);
    }
    wxString list;
    for (const wxString& name : names) {
        list += (list.empty() ? "\"" : ", \"") + name + "\"";
    }
    return wxString::Format(_("These files already exist in %s: %s. Do you want to replace them?"), folder, list);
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
    // Any prompt left empty falls back to its dialog, so passing an empty Prompts restores all
    // three.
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
            // offered was computed before this loop, so a repeated format skips every row. A
            // format with no row in m_allRows is dropped.
            if (offered || row.first != format) {
                continue;
            }
            m_offeredRows.push_back(row);
            // The default index is the default format's position among the offered rows, and stays
            // 0 if that format is not offered.
            if (format == defaultFormat) {
                m_defaultIndex = static_cast<int>(m_offeredRows.size()) - 1;
            }
            break;
        }
    }
    if (!m_offeredRows.empty()) {
        // The filter type starts as the first offered format, not the default one. It stays PDF
        // when nothing is offered.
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
        // Each row pairs a format with its wildcard part, for example "TIFF|*.tif;*.tiff".
        m_allRows.push_back({name.first, name.second + "|" + patterns});
    }
    m_filterType = VEQTypes::PDF;
}

wxString ScanSaveDirChooser::GetFilterString() {
    wxString filter;
    // Rows are joined with "|" into the wildcard the dialog parses, for example
    // "PDF|*.pdf|TIFF|*.tif;*.tiff".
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
    // A remembered folder that no longer exists is dropped, so the dialog opens in the working
    // folder.
    if (folder.empty() || !wxDirExists(folder)) {
        folder.clear();
    }
    int filterIndex = m_defaultIndex;
    // The name shown is that of the file the default format writes.
    wxString name = FitFileName(
        WithFormatExtension(fileName.empty() ? _("Untitled") : fileName, FormatAt(filterIndex)),
        ProposedNameRoom(folder));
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
        // kPathLimitBytes is 256, so a path may have at most 255 UTF-8 bytes. A longer one is
        // refused, and the dialog is shown again with the same folder and name.
        if (path.utf8_str().length() >= kPathLimitBytes) {
            prompts.m_showMessage(_("Invalid file"), VEQUIUtil::GetAppName(), wxOK | wxICON_ERROR);
            continue;
        }
        const wxFileName chosen(path);
        const wxString chosenFolder = chosen.GetPath(wxPATH_GET_VOLUME);
        // The next dialog opens in the folder that failed. The typed name is carried over only
        // when no job name was given; otherwise the proposed name returns.
        if (!wxFileName::IsDirWritable(chosenFolder)) {
            folder = chosenFolder;
            if (fileName.empty()) {
                name = chosen.GetFullName();
            }
            prompts.m_showMessage(_("Please check this folder can be accessed and that you have read/write access."),
                                  VEQUIUtil::GetAppName(), wxOK | wxICON_WARNING);
            continue;
        }
        const std::vector<wxString> replaced = ReplacedFileNames(path, chosenFormat);
        // A refused replacement brings the dialog back with the chosen folder, name and type.
        if (!replaced.empty() && !prompts.m_askYesNo(ReplaceQuestion(replaced, chosenFolder), VEQUIUtil::GetAppName())) {
            // The dialog comes back as the user left it.
            folder = chosenFolder;
            name = chosen.GetFullName();
            filterIndex = chosenIndex;
            continue;
        }
        m_path = path;
        // The folder is remembered only once a save location has been accepted.
        if (config) {
            config->SetLastSaveJobPath(chosenFolder);
        }
        m_filterType = chosenFormat;
        return true;
    }
}

size_t ScanSaveDirChooser::ProposedNameRoom(const wxString& folder) const {
    // The dialog opens in the working folder when it is given none. The path
    // limit is below a file name's own (255 bytes), so it is the one that binds.
    const size_t taken = (folder.empty() ? wxGetCwd() : folder).utf8_str().length() + 1;
    // For example, folder "/home/u/Scans" is 13 bytes, so taken is 14 and the room is 255 - 14 =
    // 241. A folder of 254 bytes or more gives 0, and FitFileName then keeps one character of the
    // base.
    return kPathLimitBytes - 1 > taken ? kPathLimitBytes - 1 - taken : 0;
}

std::vector<wxString> ScanSaveDirChooser::ReplacedFileNames(const wxString& path, VEQTypes::FileFormat format) const {
    const wxFileName chosen(path);
    // When the format does not save page by page, only the chosen name itself is checked.
    if (!JobFileNames::SavesPageByPage(format, m_pageCount, true)) {
        // Anything under that name, a link too, is what the save would replace.
        struct stat info;
        // lstat sees the name itself, so a link, even a dangling one, counts as an existing file.
        if (lstat(chosen.GetFullPath().utf8_str(), &info) == 0) {
            return {chosen.GetFullName()};
        }
        return {};
    }
    // The files of the pages: the name, the page number, the extension.
    const wxString base = chosen.GetName();
    const wxString tail = "." + chosen.GetExt();
    std::vector<std::pair<unsigned long, wxString>> pages;
    if (DIR* folder = opendir(chosen.GetPath(wxPATH_GET_VOLUME).utf8_str())) {
        while (const dirent* entry = readdir(folder)) {
            const wxString name = wxString::FromUTF8(entry->d_name);
            // A page file is the base, then digits, then the tail: with base "Scan" and tail
            // ".tif", "Scan12.tif" gives "12". The length test ensures at least one character
            // between them, so number[0] exists.
            if (!name.StartsWith(base) || !name.EndsWith(tail) || name.length() <= base.length() + tail.length()) {
                continue;
            }
            const wxString number = name.Mid(base.length(), name.length() - base.length() - tail.length());
            unsigned long page = 0;
            // Only digits with no leading zero are accepted, which also excludes "0", and the page
            // may not exceed m_pageCount. This leaves pages 1 to m_pageCount.
            if (number[0] != '0' && number.find_first_not_of("0123456789") == wxString::npos &&
                number.ToULong(&page) && page <= static_cast<unsigned long>(m_pageCount)) {
                pages.emplace_back(page, name);
            }
        }
        closedir(folder);
    }
    // Sorting by page number puts "Scan2.tif" before "Scan10.tif" in the question.
    std::sort(pages.begin(), pages.end());
    std::vector<wxString> names;
    for (const auto& page : pages) {
        names.push_back(page.second);
    }
    return names;
}

VEQTypes::FileFormat ScanSaveDirChooser::FormatAt(int filterIndex) const {
    // An index outside the offered rows, such as -1, falls back to the current filter type.
    return filterIndex >= 0 && static_cast<size_t>(filterIndex) < m_offeredRows.size()
               ? m_offeredRows[static_cast<size_t>(filterIndex)].first
               : m_filterType;
}
