// Download of jobs into mapped folders: the data goes piece by piece into a
// staging file, and only a complete file is placed under its final name.
#include "DropwellImpl.h"

#include "DropwellFileNames.h"
#include "FolderOwner.h"
#include "JobData.h"
#include "JobPaths.h"
#include "Logger.h"
#include "PrintableText.h"
#include "ServiceFolders.h"
#include "StagingFile.h"

#include <stdio.h>
#include <unistd.h>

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

}  // namespace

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
    if (m_deletionFlow->PlacementWaits(folder, jobId, deletionsBefore)) return false;
    const wxString staging = ServiceFolders::Staging();
    const ServerConnectionPtr connection = FindConnection(nameIP);
    if (!connection) return false;

    const DownloadAhead::Request request = JobData::Request(connection, mailboxId, password, jobId, details, page);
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
        return JobData::FetchPiece(request, at, into, size);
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
    if (m_deletionFlow->PlacementWaits(target, jobId, deletionsBefore)) {
        ::unlink(staged.fn_str());
        return false;
    }
    wxString error;
    bool placed = false;
    if (pageFolderName.empty()) {
        placed = m_placement->PlaceJobFile(staged, target, PlacedJob::Of(nameIP, mailboxId, jobId, details), details,
                                           error);
    } else {
        const wxString pageFolder = target + "/" + pageFolderName;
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
        } else {
            // Pages go in place only into the job's own page folder.
            placed = m_placement->PlacePageInPlace(staged, target, pageFolderName, fileName, owner, error);
            target = pageFolder;
        }
        ::unlink(staged.fn_str());
    }
    if (!placed) {
        // A target folder that cannot be written, a full disk, a taken name:
        // the job waits a while before it is fetched again.
        VEQLOG(Error) << "Unable to place " << fileName << " (" << error << ") in folder " << target;
        m_backOffs.Failed(nameIP, mailboxId, jobId, JobBackOffs::Fault::Placement);
        return false;
    }
    return true;
}
