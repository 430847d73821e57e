/*
 * Holds the chosen server and connects the scan and mailbox flows to the save chooser. InitScan
 * asks where to save before starting a scan and keeps the path and format, which OnScanCompleted
 * later uses to save the finished job. InitMailBoxRetrive asks and saves an existing job at once.
 * The int results are codes: 1 for a missing server, capability, mailbox or format list, 3 when
 * the user cancels the chooser, and otherwise the scan API's result or the save's outcome.
 */
#include "Plugin.h"

#include <wx/intl.h>
#include <wx/utils.h>

#include "JobFileNames.h"
#include "PluginServer.h"
#include "ScanAPIComponent.h"
#include "ScanSaveDirChooser.h"
#include "ScannerCapability.h"

Plugin::Plugin() = default;
Plugin::~Plugin() = default;

bool Plugin::SetServer(const wxString& ip) {
    return SelectPluginServer(m_server, ip);
}

std::shared_ptr<Server> Plugin::GetServer() {
    return m_server;
}

bool Plugin::IsDriverMode() {
    return false;
}

bool Plugin::IsPluginMode() {
    return false;
}

int Plugin::InitScan(const VEQTypes::ScanInitiateAttributes& attributes) {
    if (!m_server) {
        return 1;
    }
    std::shared_ptr<ScanAPIComponent> scanAPI = m_server->GetScanAPI();
    std::shared_ptr<ScannerCapability> capability = scanAPI ? scanAPI->GetScannerCapability() : nullptr;
    if (!capability) {
        return 1;
    }
    const std::vector<VEQTypes::FileFormat> formats = capability->GetSupportedFileFormat(attributes);
    if (formats.empty()) {
        return 1;
    }
    ScanSaveDirChooser chooser(formats, capability->GetDefaultFileFormat());
    // The path and format are chosen before the scan starts, so the user can cancel without
    // scanning.
    if (!chooser.Launch(_("Untitled"))) {
        return 3;
    }
    m_targetPath = chooser.GetDir();
    m_retrieveAttribute.m_format = chooser.GetFilterType();
    // The save starts from the first page of the job.
    m_retrieveAttribute.m_pageIndex = 0;
    return scanAPI->InitiateScan(attributes, m_retrieveAttribute.m_jobId, true);
}

// Returns 1 when the job was saved and 0 otherwise, including when no mailbox is available.
// InitMailBoxRetrive uses the opposite convention, 0 for success.
int Plugin::OnScanCompleted() {
    std::shared_ptr<ScanAPIComponent> scanAPI = m_server ? m_server->GetScanAPI() : nullptr;
    std::shared_ptr<MailBox> mailbox = scanAPI ? scanAPI->GetDefaultMailBox() : nullptr;
    if (!mailbox) {
        return 0;
    }
    return mailbox->SaveScanedJobToPathFromMailBox(m_targetPath, m_retrieveAttribute, true,
                                                   MailBox::SAVE_DOCUMENTS_WHOLE)
               ? 1
               : 0;
}

bool Plugin::OnDownloadCompleted() {
    return true;
}

int Plugin::InitMailBoxRetrive(std::shared_ptr<MailBox> mailbox, const VEQTypes::VEQScannedJob& job) {
    if (!mailbox) {
        return 1;
    }
    const std::vector<VEQTypes::FileFormat> formats = mailbox->GetSupportedFileFormatForJob(job.m_id);
    if (formats.empty()) {
        return 1;
    }
    ScanSaveDirChooser chooser(formats, mailbox->GetDefaultFileFormatForJob(job.m_id));
    chooser.SetJobPageCount(job.m_pageCount);
    // The proposed name comes from the job's own name, made into a file name by SafeFileName.
    if (!chooser.Launch(JobFileNames::SafeFileName(job.m_name))) {
        return 3;
    }
    VEQTypes::ScanRetriveAttribute attribute;
    attribute.m_format = chooser.GetFilterType();
    attribute.m_pageIndex = 0;
    attribute.m_jobId = job.m_id;
    // The busy cursor shows until the function returns, which covers the whole save.
    wxBusyCursor busy;
    return mailbox->SaveScanedJobToPathFromMailBox(chooser.GetDir(), attribute, true,
                                                   MailBox::SAVE_DOCUMENTS_WHOLE)
               ? 0
               : 1;
}
