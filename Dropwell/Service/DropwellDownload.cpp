// Download of jobs into mapped folders: the data goes piece by piece into a
// staging file, and only a complete file is placed under its final name.
#include "DropwellImpl.h"

#include "DropwellFileNames.h"
#include "FolderOwner.h"
#include "FolderWatcher.h"
#include "JobPaths.h"
#include "Logger.h"
#include "PrintableText.h"
#include "StagingFile.h"

#include <stdio.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>

#include <vector>

namespace {

constexpr int kPieceSize = DownloadAhead::kPieceSize;
constexpr int kStoppingOrWriteFailed = -9;
// A transfer running longer is logged once: every other job waits behind it.
constexpr auto kLongTransfer = std::chrono::minutes(1);

// The request's attribute list, built in the SDK's heap through the wrapper and
// released with it.
class RequestAttributes {
public:
    RequestAttributes(VelloraWrapper& wrapper, const std::vector<std::pair<std::string, std::string>>& pairs)
        : m_wrapper(wrapper) {
        m_wrapper.AllocateScanAttributes(static_cast<int>(pairs.size()), m_attributes, __FILE__, __LINE__);
        for (size_t i = 0; i < pairs.size(); ++i) {
            m_attributes.names[i] = m_wrapper.DupString(pairs[i].first.c_str(), __FILE__, __LINE__);
            m_attributes.values[i] = m_wrapper.DupString(pairs[i].second.c_str(), __FILE__, __LINE__);
        }
    }
    ~RequestAttributes() { m_wrapper.FreeScanAttributes(m_attributes); }
    RequestAttributes(const RequestAttributes&) = delete;
    RequestAttributes& operator=(const RequestAttributes&) = delete;
    ScanAttributes* Get() { return &m_attributes; }

private:
    VelloraWrapper& m_wrapper;
    ScanAttributes m_attributes{};
};

}  // namespace

DownloadAhead::Request DropwellImpl::DataRequest(const ServerConnectionPtr& connection, const wxString& mailboxId,
                                                 const wxString& password, int jobId,
                                                 const DROPWELL::stJobDetails& details, int page) {
    DownloadAhead::Request request;
    request.connection = connection;
    request.mailbox = std::string(mailboxId.utf8_str());
    request.password = std::string(password.utf8_str());
    request.jobId = jobId;
    const std::string format(details.format.utf8_str());
    if (page == 0) {
        request.attributes = {{"N_DEST", "1"}, {"DEST:1", "CALLER"}, {"DEST_FORMAT:1", format}};
    } else {
        request.attributes = {
            {"DEST:1", "CALLER"}, {"DEST_FORMAT:1", format}, {"DEST_PAGE:1", std::to_string(page)}, {"N_DEST", "1"}};
    }
    request.size = details.size;
    request.finishTime = details.finishTime;
    return request;
}

int DropwellImpl::FetchPiece(const DownloadAhead::Request& request, int offset, char* buffer, int& size) {
    return request.connection->Use([&](VelloraWrapper& w) {
        RequestAttributes attributes(w, request.attributes);
        return w.SCAN_getDataInMailbox(request.mailbox, request.password, request.jobId, attributes.Get(), offset,
                                       buffer, &size);
    });
}

bool DropwellImpl::DownloadJobToFolder(int jobId, const DROPWELL::stJobDetails& details, const wxString& mailboxId,
                                       const wxString& nameIP) {
    const bool ok = DropwellFileNames::IsJpegFormat(details.format)
                        ? DownloadJobToFolderJPEG(jobId, details, mailboxId, nameIP)
                        : DownloadJobToFolderOthers(jobId, details, mailboxId, nameIP);
    if (!ok) VEQLOG(Error) << "Failed to download Job to Folder from server " << nameIP;
    return ok;
}

bool DropwellImpl::DownloadJobToFolderOthers(int jobId, const DROPWELL::stJobDetails& details,
                                             const wxString& mailboxId, const wxString& nameIP) {
    return TransferToFolder(jobId, details, mailboxId, nameIP, 0, wxString(), wxString());
}

bool DropwellImpl::SaveOneSingleJpegPageToDisk(int jobId, const DROPWELL::stJobDetails& details,
                                               const wxString& mailboxId, const wxString& nameIP, int page,
                                               const wxString& pageFolderName) {
    return TransferToFolder(jobId, details, mailboxId, nameIP, page, pageFolderName, wxString());
}

bool DropwellImpl::TransferToFolder(int jobId, const DROPWELL::stJobDetails& details, const wxString& mailboxId,
                                    const wxString& nameIP, int page, const wxString& pageFolderName,
                                    const wxString& pageDirectory) {
    wxString password, folder;
    if (mailboxId.empty() || !GetFolderMapDetails(nameIP, mailboxId, password, folder)) return false;
    if (details.fileName.empty()) return false;
    if (!DropwellFileNames::IsKnownFormat(details.format)) {
        // Its name would become the file's extension (".desktop", say).
        if (page <= 1) {
            VEQLOG(Error) << "Job " << jobId << " of mailbox " << mailboxId << " on " << nameIP
                          << " offers no format the service knows (" << PrintableText(details.format)
                          << "); it is not fetched";
        }
        return false;
    }
    const std::uint64_t deletionsBefore = m_deletionHold.Mark();
    if (PlacementWaitsForDeletions(folder, jobId, deletionsBefore)) return false;
    const wxString staging = StagingFolder();
    const ServerConnectionPtr connection = FindConnection(nameIP);
    if (!connection) return false;

    const DownloadAhead::Request request = DataRequest(connection, mailboxId, password, jobId, details, page);
    const wxString fileName = DropwellFileNames::FileName(details.fileName, details.format);
    auto logFailure = [&](int rc) {
        VEQLOG(Debug) << "SCAN_getDataInMailbox failed with Vellora error code " << rc << " for job " << jobId << ", "
                      << nameIP << ", " << mailboxId;
    };
    // The pieces fetched ahead for this very transfer come first, then the
    // rest is fetched here; a call made ahead that failed is this one's failure.
    std::optional<DownloadAhead::Fetched> ahead = m_ahead ? m_ahead->Take(request) : std::nullopt;
    size_t aheadTaken = 0;
    auto nextPiece = [&](int at, char* into, int& size, const char*& data) {
        data = into;
        if (ahead && aheadTaken < ahead->pieces.size()) {
            const DownloadAhead::Piece& piece = ahead->pieces[aheadTaken++];
            data = piece.data();
            size = static_cast<int>(piece.size);
            return 0;
        }
        if (ahead && ahead->failure != 0) return ahead->failure;
        return FetchPiece(request, at, into, size);
    };

    std::vector<char>& buffer = m_pieceBuffer;
    buffer.resize(kPieceSize);
    StagingFile file;
    int offset = 0, rc = 0, writeError = 0;
    const auto started = std::chrono::steady_clock::now();
    bool longLogged = false;
    for (;;) {
        int size = kPieceSize;
        const char* data = nullptr;
        rc = nextPiece(offset, buffer.data(), size, data);
        if (rc != 0) break;
        if (size < 0 || size > kPieceSize) {
            rc = kStoppingOrWriteFailed;
            break;
        }
        if (offset == 0) {
            if (size == 0) break;  // an empty job is no job
            // A staging folder that cannot be written shows here.
            if (!file.Create(staging + fileName)) {
                if (page == 0) VEQLOG(Debug) << "Write permission denied for directory " << staging;
                return false;
            }
        }
        if (size == 0) break;
        if (!file.Write(data, static_cast<size_t>(size))) {
            writeError = errno;
            rc = kStoppingOrWriteFailed;
            break;
        }
        if (size < kPieceSize) break;
        if (!longLogged && std::chrono::steady_clock::now() - started > kLongTransfer) {
            longLogged = true;
            VEQLOG(Info) << "Job " << jobId << " of mailbox " << mailboxId << " on " << nameIP
                         << " has been transferring for over a minute; " << (Size() > 0 ? Size() - 1 : 0)
                         << " job events of every mailbox wait behind it";
        }
        // The SDK's offsets end at the largest int: a controller that never ends its data fails the job there.
        if (WorkerStopRequested() || offset > std::numeric_limits<int>::max() - kPieceSize) {
            rc = kStoppingOrWriteFailed;
            break;
        }
        offset += kPieceSize;
    }
    if (offset == 0 && rc == 0 && file.Path().empty()) {
        logFailure(rc);
        return false;
    }
    if (rc == 0 && !file.Close()) {
        writeError = errno;
        rc = kStoppingOrWriteFailed;
    }
    if (rc != 0) {
        file.Discard();
        if (writeError != 0) {
            // The controller gave the job; the disk of the staging folder did not take it.
            VEQLOG(Error) << "Unable to write job " << jobId << " into the staging folder " << staging << ": "
                          << std::strerror(writeError);
        } else {
            logFailure(rc);
        }
        return false;
    }
    // The file goes where the mailbox is mapped now: the mapping may have
    // changed during the transfer. A mailbox no longer mapped, or mapped to a
    // folder not found to be the service user's own, takes nothing.
    const wxString staged = file.Detach();
    if (!GetFolderMapDetails(nameIP, mailboxId, password, folder) || !FolderOwner::ServiceMayUse(folder)) {
        ::unlink(staged.fn_str());
        return false;
    }
    wxString target = JobPaths::WithoutTrailingSeparator(folder);
    if (PlacementWaitsForDeletions(target, jobId, deletionsBefore)) {
        ::unlink(staged.fn_str());
        return false;
    }
    wxString error;
    bool placed = false;
    if (pageFolderName.empty()) {
        placed = PlaceJobFile(staged, target, jobId, details, mailboxId, nameIP, error);
    } else {
        const wxString pageFolder = target + "/" + pageFolderName;
        bool taken = false;
        const PlacedJob owner = PlacedJob::Of(nameIP, mailboxId, jobId, details);
        if (pageDirectory != pageFolder) {
            // A page folder built aside, in the folder mapped now: the page is
            // no job's file before the whole folder is moved in.
            target = pageDirectory;
            if (pageDirectory.BeforeLast('/') != JobPaths::WithoutTrailingSeparator(folder) ||
                !JobPaths::IsRealDirectory(pageDirectory)) {
                error = "the mapping changed during the download";
            } else {
                placed = PlaceStagedFile(staged, pageDirectory, fileName, error);
            }
        } else if (!m_placed->IsPlacedFor(pageFolder, owner)) {
            // Pages go in place only into the job's own page folder.
            target = pageFolder;
            error = "the page folder is not the job's own";
        } else {
            target = pageFolder;
            m_deletionHold.Placed(JobPaths::WithoutTrailingSeparator(folder), pageFolderName);
            FolderWatcher::GetInstance()->AddSubFolderEntry(target);
            placed = PlaceFile(staged, target, fileName, owner, taken, error);
        }
        ::unlink(staged.fn_str());
    }
    if (!placed) {
        // A target folder that cannot be written, a full disk, a taken name:
        // the job waits a while before it is fetched again.
        VEQLOG(Error) << "Unable to place " << fileName << " (" << error << ") in folder " << target;
        JobFailed(nameIP, mailboxId, jobId, JobFault::Placement);
        return false;
    }
    return true;
}

bool DropwellImpl::PlaceFile(const wxString& staged, const wxString& folder, const wxString& fileName,
                             const PlacedJob& owner, bool& taken, wxString& error) {
    const wxString path = folder + "/" + fileName;
    SetPlacingPartFile(folder + "/" + DropwellFileNames::PartFileName(fileName));
    // Known to the watcher before it appears, so that the user's deletion of it
    // is seen however soon it follows.
    FolderWatcher::GetInstance()->FileComing(folder, fileName);
    taken = false;
    bool placed = PlaceStagedFileAsNew(staged, folder, fileName, taken, error);
    if (!placed && taken) {
        // What was placed for this very scan before is replaced; a file with
        // the scan's very bytes is taken as its file unless it was placed for
        // another job or scan (that one stays theirs, or the user's). A file
        // placed for the job at another time only (the controller's clock
        // moved) is its file when the bytes are the same: the record then
        // takes the new time.
        const std::optional<PlacedJob> placedFor = m_placed->JobOf(path);
        const bool placedForOther = placedFor && !placedFor->MaybeSameScan(owner) &&
                                    m_placed->Check(path) == PlacedFiles::Owner::Placed;
        if (m_placed->IsPlacedFor(path, owner)) {
            placed = PlaceStagedFile(staged, folder, fileName, error);
        } else if (!placedForOther) {
            placed = SameFileContents(staged, path);
        }
    }
    SetPlacingPartFile(wxString());
    if (placed) {
        m_placed->Note(path, owner);
        m_deletionHold.Placed(folder, fileName);
    }
    FolderWatcher::GetInstance()->FileSettled(folder, fileName, placed);
    if (!placed && taken) error = "the name is taken by another file";
    return placed;
}

void DropwellImpl::SetPlacingPartFile(const wxString& path) {
    std::lock_guard<std::mutex> lock(m_placingLock);
    m_placingPart = path;
}

bool DropwellImpl::PlaceJobFile(const wxString& staged, const wxString& folder, int jobId,
                                const DROPWELL::stJobDetails& details, const wxString& mailboxId,
                                const wxString& nameIP, wxString& error) {
    // A file that holds the job's name already is never replaced: it may be the
    // user's own or another job's of that name. The job then takes its
    // collision name, or the first further one free when that is held too,
    // and the jobs database learns it.
    bool placed = false;
    for (const wxString& stem : JobPaths::CandidateStems(details.fileName, jobId)) {
        bool taken = false;
        placed = PlaceFile(staged, folder, DropwellFileNames::FileName(stem, details.format),
                           PlacedJob::Of(nameIP, mailboxId, jobId, details), taken, error);
        if (placed) {
            if (stem != details.fileName) RecordJobFileName(nameIP, mailboxId, jobId, stem);
            break;
        }
        if (!taken) break;
    }
    ::unlink(staged.fn_str());
    return placed;
}

void DropwellImpl::RecordJobFileName(const wxString& nameIP, const wxString& mailboxId, int jobId,
                                     const wxString& stem) {
    std::lock_guard<std::recursive_mutex> lock(m_jobsLock);
    const auto server = m_jobsDB.find(nameIP);
    if (server == m_jobsDB.end()) return;
    const auto mailbox = server->second.find(mailboxId);
    if (mailbox == server->second.end()) return;
    const auto job = mailbox->second.find(jobId);
    if (job != mailbox->second.end()) job->second.fileName = stem;
}
