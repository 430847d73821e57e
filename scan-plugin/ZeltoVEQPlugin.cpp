/*
 * Opens the scan plug-in for a host. Launch first checks a non-empty address: it must be a dotted
 * quad once blanks are trimmed, and a server created for it must accept a connection. A server
 * that answers becomes the current one in the config and is added to the recent list once. Either
 * failure shows one message, unless the host asked for quiet, and returns wxID_CANCEL with no
 * dialog. After the checks, each launch makes a new VEQUIPlugin and runs a modal dialog around it,
 * and GetScannedImages reads the plug-in from the latest launch that got past the checks.
 */
#include "ZeltoVEQPlugin.h"

#include <string>

#include <wx/intl.h>

#include "Logger.h"
#include "MessageBox.h"
#include "Server.h"
#include "VEQDataSource.h"
#include "VEQUIPluginDialog.h"
#include "VEQUILaunchContext.h"

namespace veq {

namespace {

// Each octet is 0–255 written in one to three digits, so leading zeros pass: "010" passes, while
// "256" and "0400" fail.
const char kIPv4Pattern[] =
    "^(([0-9]|([0-9][0-9])|([0-1][0-9][0-9])|(2[0-4][0-9])|(25[0-5]))\\.){3}"
    "([0-9]|([0-9][0-9])|([0-1][0-9][0-9])|(2[0-4][0-9])|(25[0-5]))$";

std::string Trimmed(const std::string& text) {
    const char* blanks = " \t\n\r\f\v";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) {
        return std::string();
    }
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

bool OptionIsTrue(const std::map<wxString, wxAny>& options, const wxString& key) {
    auto found = options.find(key);
    bool value = false;
    // True only when the key is present and holds a bool that is true. A value of any other type
    // counts as false.
    return found != options.end() && found->second.GetAs(&value) && value;
}

// The text a host passed under key; empty when absent or not a text.
wxString OptionText(const std::map<wxString, wxAny>& options, const wxString& key) {
    auto found = options.find(key);
    wxString value;
    return found != options.end() && found->second.GetAs(&value) ? value : wxString();
}

wxString FormatName(types::FileFormat format) {
    switch (format) {
    case types::tiff:
        return "TIFF";
    case types::jpeg:
        return "JPEG";
    // Any format other than TIFF and JPEG is named PDF.
    default:
        return "PDF";
    }
}

}  // namespace

ZeltoVEQPlugin::ZeltoVEQPlugin()
    : m_ipPattern(std::make_shared<std::regex>(kIPv4Pattern, std::regex::ECMAScript)) {}

ZeltoVEQPlugin::~ZeltoVEQPlugin() = default;

int ZeltoVEQPlugin::Launch(const wxString& ip, types::FileFormat format) {
    std::map<wxString, wxAny> options;
    return Launch(ip, format, options);
}

int ZeltoVEQPlugin::Launch(const wxString& ip, types::FileFormat format,
                           std::map<wxString, wxAny>& options) {
    // The option key is spelled "supresserror", and hosts must pass it that way.
    const bool quiet = OptionIsTrue(options, "supresserror");
    // An empty address skips both checks, so the dialog opens at once and the config is left
    // alone.
    if (!ip.empty()) {
        const wxString message = wxString::Format(_("Connection to %s failed."), ip);
        if (!IsIPValid(ip)) {
            VEQLOG(Error) << "Refused server address " << ip;
            if (!quiet) {
                ShowMessageBox(message, "Veqora");
            }
            return wxID_CANCEL;
        }
        if (!VerifyIPAndMakeCurrent(ip)) {
            VEQLOG(Error) << "Server " << ip << " does not answer";
            if (!quiet) {
                ShowMessageBox(message, "Veqora");
            }
            return wxID_CANCEL;
        }
    }

    // The plug-in is replaced only here, after the checks. A refused launch keeps the previous
    // plug-in's images.
    m_plugin = std::make_shared<VEQUIPlugin>(format);
    auto context = std::make_shared<ZeltoVEQUILaunchContext>();
    if (format == types::jpeg) {
        context->SetFormat({true, VEQTypes::JPEG});
    }
    // The dialog lives on the stack and is destroyed when Launch returns, while m_plugin outlives
    // it. 450×610 is the room given to the content, with the window frame added on top.
    VEQUIPluginDialog dialog(m_plugin, context, nullptr, -1, "Veqora", wxDefaultPosition,
                             wxSize(450, 610), wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX,
                             "VEQUIPluginDialog");
    dialog.SetDelivery(FormatName(format), OptionText(options, "savepath"));
    wxPoint position = wxDefaultPosition;
    // A "pos" value that is not a wxPoint is ignored, and the dialog centres on the screen.
    auto found = options.find("pos");
    if (found != options.end()) {
        wxPoint point;
        if (found->second.GetAs(&point)) {
            position = point;
        }
    }
    dialog.CentreOn(position);
    return dialog.ShowModal();
}

std::vector<std::shared_ptr<VEQScannedImage>> ZeltoVEQPlugin::GetScannedImages() {
    // Before any launch that got past the checks there is no plug-in, and the list is empty.
    return m_plugin ? m_plugin->GetScannedImages() : std::vector<std::shared_ptr<VEQScannedImage>>();
}

bool ZeltoVEQPlugin::IsIPValid(const wxString& ip) {
    const std::string narrow(ip.mb_str());
    return std::regex_match(Trimmed(narrow), *m_ipPattern);
}

bool ZeltoVEQPlugin::VerifyIPAndMakeCurrent(const wxString& ip) {
    // When no server object can be made, the address counts as not answering.
    std::shared_ptr<Server> server = VEQDataSource::Get().CreateServer(ip);
    if (!server) {
        return false;
    }
    const bool ok = server->TryConnect(ip);
    if (ok) {
        const Server::ServerInfo info = server->GetServerInfo();
        // The recorded entry takes its address, name and model from the server's own info.
        MakeServerCurrent({info.m_ip, info.m_name, info.m_model});
    }
    return ok;
}

void ZeltoVEQPlugin::MakeServerCurrent(const VEQConfig::VEQConfigServerEntry& entry) {
    std::shared_ptr<VEQConfig> config = VEQDataSource::Get().GetConfig();
    if (!config) {
        return;
    }
    // An address already in the recent list is not added again, so repeated launches keep one
    // entry, while the current server is set every time.
    if (!config->isServerAvailableInRecent(entry.m_ip)) {
        config->AddToRecentServer(entry);
    }
    config->SetCurrentServer(entry);
}

}  // namespace veq
