/*
 * Runs one unattended scan session and exits with a status for the calling program. OnInit sets up
 * logging, the format table, the plug-in library, the arguments and the locale, then queues
 * StartApp. StartApp checks the save folder, loads the plug-in, makes the folder, runs the session
 * through Launch and ends the main loop through Finish. m_exitStatus is the state shared along
 * this path: Launch sets it only when images are missing or unwritten, and the folders made for
 * the run are removed again unless it is EXIT_DONE.
 */
#include "VEQPluginApp.h"

#include <map>

#include <wx/any.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/stdpaths.h>

#include "AppLocale.h"
#include "Logger.h"
#include "MessageBox.h"
#include "PluginOutput.h"
#include "SaveFailureText.h"
#include "SaveFolder.h"
#include "VEQNSUtils.h"
#include "VEQPlugin.h"

namespace {

const char kPluginFileName[] = "libVEQPlugin.so";
const char kPluginFolder[] = "Plugins";

}  // namespace

// StartApp runs once the event loop OnRun enters is going, so ExitMainLoop in Finish has a loop to
// end.
bool VEQApp::OnInit() {
    wxInitAllImageHandlers();
    VEQNSUtils::SetMACOSThemeToAqua();
    VEQNSUtils::HideDocIcon();
    // Started by other programs, often unattended: the toolkit's own messages
    // go to the standard error, never into message boxes.
    delete wxLog::SetActiveTarget(new wxLogStderr());
    // Deleting the last frame does not end the program; only Finish does.
    SetExitOnFrameDelete(false);
    Initialize();
    // Initialize must come first because the arguments are read against m_formats.
    m_arguments = std::make_shared<CommandLineArguments>(argv, m_formats);
    InitializeLocale(m_arguments->GetLanguageCode());
    CallAfter(&VEQApp::StartApp);
    return true;
}

// The toolkit's own return value is dropped; the process status is what Finish stored.
int VEQApp::OnRun() {
    wxApp::OnRun();
    return m_exitStatus;
}

// The first load uses the bare file name through the system's library search, quietly. Only if it
// fails does LoadPlugin try m_pluginPath, e.g. "<executable folder>/Plugins/libVEQPlugin.so".
void VEQApp::Initialize() {
    m_formats = MakeFormatTable();
    m_pluginLibrary = std::make_shared<wxDynamicLibrary>();
    {
        wxLogNull quiet;
        m_pluginLibrary->Load(kPluginFileName, wxDL_NOW);
    }
    const wxFileName executable(wxStandardPaths::Get().GetExecutablePath());
    m_pluginPath = executable.GetPath() + wxFileName::GetPathSeparator() + kPluginFolder +
                   wxFileName::GetPathSeparator() + kPluginFileName;
}

void VEQApp::InitializeLocale(const wxString& languageCode) {
    InitializeAppLocale(languageCode, m_veqLocale, m_locale);
}

// The order keeps refusals cheap: a bad path is refused before the plug-in is loaded, and a folder
// that cannot be made is refused before any session.
void VEQApp::StartApp() {
    wxString folder;
    if (!CheckSaveFolder(m_arguments->GetSavePath(), folder)) {
        OnError(_("Invalid path"));
        return;
    }
    if (!LoadPlugin()) {
        return;
    }
    // Made before the session: a folder that cannot be made is refused
    // before the controller is asked to scan or send anything.
    if (!MakeSaveFolder(folder, m_madeFolders)) {
        RemoveEmptyMadeFolders(m_madeFolders);
        OnError(_("Invalid path"));
        return;
    }
    Launch(m_arguments->GetIP(), m_arguments->GetFileFormat(), folder);
    // RemoveEmptyMadeFolders stops at the first folder that is not empty, so a folder holding any
    // written image stays.
    if (m_exitStatus != EXIT_DONE) {
        RemoveEmptyMadeFolders(m_madeFolders);
    }
    Finish(m_exitStatus);
}

bool VEQApp::LoadPlugin() {
    if (m_pluginLibrary->IsLoaded()) {
        return true;
    }
    bool loaded = false;
    {
        wxLogNull quiet;
        loaded = m_pluginLibrary->Load(m_pluginPath, wxDL_NOW);
    }
    if (!loaded) {
        OnError("Can't Load plugin from " + m_pluginPath);
    }
    return loaded;
}

void VEQApp::Launch(wxString ip, veq::types::FileFormat format, wxString imagePath) {
    VEQLOG(Debug) << "ip " << ip << ", format " << static_cast<int>(format) << ", imagePath " << imagePath;
    CreateVEQPluginFunction create = nullptr;
    FreeVEQPluginFunction release = nullptr;
    {
        wxLogNull quiet;
        create = reinterpret_cast<CreateVEQPluginFunction>(m_pluginLibrary->GetSymbol("CreateVEQPlugin"));
        release = reinterpret_cast<FreeVEQPluginFunction>(m_pluginLibrary->GetSymbol("FreeVEQPlugin"));
    }
    // No message box for this case; StartApp still removes the made folders and finishes with
    // EXIT_ERROR.
    if (!create) {
        VEQLOG(Error) << "The plug-in has no CreateVEQPlugin";
        m_exitStatus = EXIT_ERROR;
        return;
    }
    veq::VEQPlugin* plugin = create();
    std::map<wxString, wxAny> options;
    options["pos"] = wxAny(m_arguments->GetWindowLeftTopPoint());
    options["supresserror"] = wxAny(m_arguments->ShouldSupressError());
    options["savepath"] = wxAny(imagePath);  // shown in the dialog
    plugin->Launch(ip, format, options);

    std::vector<std::shared_ptr<veq::VEQScannedImage>> images = plugin->GetScannedImages();
    VEQLOG(Debug) << "Scanned images " << static_cast<int>(images.size());
    OutputReport report;
    // The folder is made again here, since it may have gone away during the session. If that
    // fails, every image counts as failed and m_firstError stays 0, so the message uses the
    // general wording.
    if (!images.empty()) {
        std::vector<wxString> madeAgain;  // the folder went away during the session
        if (MakeSaveFolder(imagePath, madeAgain)) {
            report = WriteScannedImages(imagePath, images, m_formats);
        } else {
            VEQLOG(Error) << "Cannot make the save folder " << imagePath;
            report.m_failed = images.size();
        }
    }
    if (release) {
        release(plugin);
    }
    // The images' clean-up is the plug-in's code: released while it is loaded.
    images.clear();
    // Failures take precedence. A run with no failures and nothing written means the plug-in
    // returned no images.
    if (report.m_failed > 0) {
        VEQLOG(Error) << "Run failed: " << static_cast<int>(report.m_failed) << " of "
                      << static_cast<int>(report.m_failed + report.m_written) << " images not written";
        ReportUnsavedImages(report, imagePath);
        m_exitStatus = EXIT_ERROR;
    } else if (report.m_written == 0) {
        VEQLOG(Error) << "Run ended without images: the session scanned or retrieved nothing";
        m_exitStatus = EXIT_NO_IMAGES;
    }
}

// The folder is shown without its trailing separator, e.g. "/s/x/" as "/s/x", followed by a count
// such as "2 of 5 images were not saved."
void VEQApp::ReportUnsavedImages(const OutputReport& report, const wxString& imagePath) {
    const wxString folder = wxFileName::DirName(imagePath).GetPath();
    const wxString cause = report.m_firstError != 0
                               ? SaveFailureText::LocalError(report.m_firstError, folder)
                               : wxString::Format(_("The images could not all be saved in the folder %s."), folder);
    const wxString message =
        cause + " " + wxString::Format(_("%d of %d images were not saved."), static_cast<int>(report.m_failed),
                                       static_cast<int>(report.m_failed + report.m_written));
    VEQLOG(Error) << message;
    if (!m_arguments->ShouldSupressError()) {
        ShowMessageBox(message, "Veqora");
    }
}

wxString VEQApp::GetExtension(veq::types::FileFormat format) {
    return ExtensionOf(m_formats, format);
}

// Called from StartApp, which returns right after; Finish stores EXIT_ERROR and ends the loop.
void VEQApp::OnError(const wxString& message) {
    VEQLOG(Error) << "Run refused: " << message;
    VEQLOG(Error) << "save path - " << m_arguments->GetSavePath() << " ip - " << m_arguments->GetIP()
                  << " locale- " << m_arguments->GetLanguageCode() << " file format - "
                  << GetExtension(m_arguments->GetFileFormat());
    if (!m_arguments->ShouldSupressError()) {
        ShowMessageBox(message, "Veqora");
    }
    Finish(EXIT_ERROR);
}

void VEQApp::Finish(int status) {
    m_exitStatus = status;
    ExitMainLoop();
}

// Runs after the main loop, when Launch has already cleared the images whose clean-up lives in the
// plug-in's code.
int VEQApp::OnExit() {
    if (m_pluginLibrary && m_pluginLibrary->IsLoaded()) {
        m_pluginLibrary->Unload();
    }
    VEQLOG(Debug) << "Exiting";
    return 0;
}
