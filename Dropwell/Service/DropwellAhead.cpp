// Which queued job may be fetched ahead of the worker (see DownloadAhead): a
// job of the jobs database whose single file is due as far as can be told
// now. The worker decides again for each job when it comes to it.
#include "DropwellImpl.h"

#include "DropwellFileNames.h"
#include "JobPaths.h"

std::optional<DownloadAhead::Request> DropwellImpl::RequestAhead(const DROPWELL::stScanEvent& event) {
    // A job the controller has just told of is looked up by the worker first.
    if (event.eventType != 0 || event.fromServerEvent) return std::nullopt;
    wxString mailboxId, password, folder;
    DROPWELL::stJobDetails details;
    if (!GetJobDetailsFromDB(event.serverName, event.jobId, mailboxId, details, false) ||
        !GetFolderMapDetails(event.serverName, mailboxId, password, folder)) {
        return std::nullopt;
    }
    // A paged job's pages go into its page folder one by one, each fetched by the worker.
    const bool jpeg = DropwellFileNames::IsJpegFormat(details.format);
    if (details.fileName.empty() || !DropwellFileNames::IsKnownFormat(details.format) || (jpeg && details.pages != 1)) {
        return std::nullopt;
    }
    // Nothing is fetched that the worker would not fetch now.
    BackOff::Clock::time_point until;
    if (JobBackedOff(event.serverName, mailboxId, event.jobId, until) ||
        m_deletionHold.Holding(JobPaths::WithoutTrailingSeparator(folder)) ||
        JobWhole(event.serverName, mailboxId, event.jobId, details)) {
        return std::nullopt;
    }
    const ServerConnectionPtr connection = FindConnection(event.serverName);
    if (!connection) return std::nullopt;
    return DataRequest(connection, mailboxId, password, event.jobId, details, jpeg ? 1 : 0);
}
