// Saving a mailbox job into files: the checks, the choice between one file
// and one file per page, and the transfer of one file in 1 MiB chunks.
#include "ZeltoServerMailBox.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <vector>

#include <wx/filename.h>
#include <wx/intl.h>

#include "ChunkFileWriter.h"
#include "JobDataStream.h"
#include "JobFileNames.h"
#include "Logger.h"
#include "SaveFailureText.h"
#include "SaveProgress.h"
#include "SdkText.h"
#include "WholeFile.h"
#include "ZeltoServer.h"

using sdktext::ToUTF8;

namespace {

// Used when a save ends because of an SDK error or a cancel rather than a local disk error.
wxString UnexpectedErrorMessage() {
    return wxGetTranslation("Error... Unexpected error from the Zelto server.");
}

// The folder of path exists as a folder and can be read and written.
bool IsUsableFolder(const wxString& path) {
    // Only the folder part is checked: for "/tmp/a.pdf" that is "/tmp". A bare file name has no
    // folder part and is refused.
    const wxString folder = wxFileName(path).GetPath(wxPATH_GET_VOLUME);
    if (folder.empty()) {
        return false;
    }
    const std::string narrow = ToUTF8(folder);
    struct stat info;
    // Execute (search) permission on the folder is needed to create files inside it.
    return stat(narrow.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           access(narrow.c_str(), R_OK | W_OK | X_OK) == 0;
}

}  // namespace

bool ZeltoServerMailBox::SaveScanedJobToPathFromMailBox(const wxString& path,
                                                        VEQTypes::ScanRetriveAttribute& attributes,
                                                        bool asynchronous,
                                                        MailBox::JobSavePolicy policy) {
    const wxString address = m_server ? m_server->GetIP() : wxString();
    // Each check returns before a ticket is taken, so a refused request emits no events.
    if (!IsUsableFolder(path)) {
        VEQLOG(Debug) << address << " Invalid file path while saving job in mailbox, mailbox::"
                      << m_mailboxNameUtf8 << " Path::" << path;
        return false;
    }
    if (attributes.m_pageIndex < 0) {
        return false;
    }
    if (!IsFileFormatSupported(attributes.m_format, attributes.m_jobId)) {
        VEQLOG(Debug) << address << " File format not supported, FileFormat::"
                      << VEQTypes::ToString(attributes.m_format) << ", JobID::" << attributes.m_jobId;
        return false;
    }
    if (!IsJobInCachedMailbox(attributes.m_jobId)) {
        VEQLOG(Debug) << address << " Can't Save job, job don't exist in mailbox, MailBoxName::"
                      << m_mailboxNameUtf8 << ", JobID::" << attributes.m_jobId;
        return false;
    }
    // The pre-increment gives the first save ticket 1, which a fresh m_cancelledSaves of 0 does
    // not cover.
    const unsigned ticket = ++m_lastSaveTicket;
    if (!asynchronous) {
        return DoSaveScanedJobToPathFromMailBox(path, attributes, policy, ticket);
    }
    ZeltoServer* zelto = dynamic_cast<ZeltoServer*>(m_server);
    // The queued save shares the mailbox, so a logout cannot free it under the task.
    const std::shared_ptr<ZeltoServerMailBox> self = weak_from_this().lock();
    // weak_from_this is empty when no shared_ptr owns the mailbox, for example one built on the
    // stack. Such a save is refused instead of queued.
    if (!zelto || !self) {
        VEQLOG(Debug) << address << " Can't queue save, mailbox is not shared, MailBoxName::"
                      << m_mailboxNameUtf8;
        return false;
    }
    // Clone makes a deep copy, so the pool thread shares no string buffer with the caller.
    const wxString target = path.Clone();
    // The task works on its own copy, so the caller's attributes are not touched by the queued
    // save.
    VEQTypes::ScanRetriveAttribute request = attributes;
    // Returns the result of scheduling. The outcome of the save itself arrives only as events.
    return zelto->GetPool().schedule([self, target, request, policy, ticket]() mutable {
        self->DoSaveScanedJobToPathFromMailBox(target, request, policy, ticket);
    });
}

void ZeltoServerMailBox::CancelCurrentSaveJobOperation() {
    // Only ever raised: of two cancels at once, the one that read the older
    // ticket must not store it over the newer one and so uncover a save.
    const unsigned asked = m_lastSaveTicket.load();
    unsigned covered = m_cancelledSaves.load();
    // On failure compare_exchange_weak reloads covered. The loop ends once covered reaches asked,
    // so cancels that read 3 and 5 leave 5 in either order.
    while (covered < asked && !m_cancelledSaves.compare_exchange_weak(covered, asked)) {
    }
}

bool ZeltoServerMailBox::DoSaveScanedJobToPathFromMailBox(const wxString& path,
                                                          VEQTypes::ScanRetriveAttribute& attributes,
                                                          MailBox::JobSavePolicy policy, unsigned ticket) {
    // Checked before any SDK call, so a save cancelled while queued asks the server for nothing.
    if (IsSaveCancelled(ticket)) {
        // Cancelled while it waited in the queue: nothing is asked for.
        EmitSaveEvent(ticket, JobSaveEvent::FAILED, attributes.m_jobId, 0, UnexpectedErrorMessage());
        return false;
    }
    VEQTypes::VEQScannedJob job;
    if (!FindJob(attributes.m_jobId, job)) {
        // Taken out of the list by a refresh while the save waited in the queue.
        VEQLOG(Debug) << (m_server ? m_server->GetIP() : wxString())
                      << " Can't Save job, job don't exist in mailbox, MailBoxName::"
                      << m_mailboxNameUtf8 << ", JobID::" << attributes.m_jobId;
        EmitSaveEvent(ticket, JobSaveEvent::FAILED, attributes.m_jobId, 0, UnexpectedErrorMessage());
        return false;
    }
    // What retrievals killed mid-transfer left in this folder goes first.
    RemoveStaleTemporariesIn(ToUTF8(wxFileName(path).GetPath(wxPATH_GET_VOLUME)));
    const int pages = job.m_pageCount;
    // One file is written when the format, page count and policy do not call for pages, or when a
    // single page is asked for (nonzero index). In that case _internal emits the events itself.
    if (!JobFileNames::SavesPageByPage(attributes.m_format, pages, policy == SAVE_DOCUMENTS_WHOLE) ||
        attributes.m_pageIndex != 0) {
        return SaveScanedJobToPathFromMailBox_internal(path, attributes, true, ticket);
    }

    // STARTED is sent once for the whole job. Each page's own events are suppressed (emitEvents
    // false), and only its failure text is collected.
    EmitSaveEvent(ticket, JobSaveEvent::STARTED, attributes.m_jobId, 0, wxString());
    int percent = 0;
    for (int page = 1; page <= pages; ++page) {
        VEQTypes::ScanRetriveAttribute pageRequest = attributes;
        pageRequest.m_pageIndex = page;
        // A page that fails ends the save: the pages after it are not asked for.
        wxString failure;
        if (!SaveScanedJobToPathFromMailBox_internal(JobFileNames::PageFilePath(path, page), pageRequest,
                                                     false, ticket, &failure)) {
            // Reports the percent of the last finished page and how many pages were saved: a
            // failure on page 3 of 5 reports 2 of 5.
            EmitSaveEvent(ticket, JobSaveEvent::FAILED, attributes.m_jobId, percent,
                          SaveFailureText::PartlySaved(failure, page - 1, pages));
            return false;
        }
        percent = SaveProgress::PagePercent(page, pages);
        EmitSaveEvent(ticket, JobSaveEvent::PROGRESS, attributes.m_jobId, percent, wxString());
        // Checked after each page, so a cancel stops the save before the next page is asked for.
        if (IsSaveCancelled(ticket)) {
            EmitSaveEvent(ticket, JobSaveEvent::FAILED, attributes.m_jobId, percent, UnexpectedErrorMessage());
            return false;
        }
    }
    // A final PROGRESS of 100 comes just before COMPLETED.
    EmitSaveEvent(ticket, JobSaveEvent::PROGRESS, attributes.m_jobId, 100, wxString());
    EmitSaveEvent(ticket, JobSaveEvent::COMPLETED, attributes.m_jobId, 100, wxString());
    return true;
}

bool ZeltoServerMailBox::SaveScanedJobToPathFromMailBox_internal(
    const wxString& path, VEQTypes::ScanRetriveAttribute& attributes, bool emitEvents, unsigned ticket,
    wxString* failure) {
    const int jobId = attributes.m_jobId;
    const wxString address = m_server ? m_server->GetIP() : wxString();
    const wxString folder = wxFileName(path).GetPath(wxPATH_GET_VOLUME);
    // Captures a failure's message for the page loop whether or not events are emitted.
    auto emit = [&](int kind, int percent, const wxString& message) {
        if (kind == JobSaveEvent::FAILED && failure) {
            *failure = message;
        }
        if (emitEvents) {
            EmitSaveEvent(ticket, kind, jobId, percent, message);
        }
    };
    emit(JobSaveEvent::STARTED, 0, wxString());

    JobDataStream stream(m_server, m_mailboxNameUtf8, m_passwordUtf8, jobId, attributes.m_format,
                         attributes.m_pageIndex);
    VEQTypes::VEQScannedJob job;
    // Percent is only computed when the listed size is at least 1. Otherwise progress stays at 0
    // until the end.
    const bool sizeKnown = FindJob(jobId, job) && job.m_size >= 1;

    // The file is made when the first data arrives, under a temporary name
    // that becomes the final one only once the last byte is on the disk.
    const std::string target = ToUTF8(path);
    // Clears leftovers from earlier attempts at this same target.
    RemoveStaleTemporaries(target);
    std::unique_ptr<WholeFileWriter> output;
    std::unique_ptr<ChunkFileWriter> writer;

    // Two buffers: one is written while the next chunk is fetched into the other.
    std::vector<char> buffers[2] = {std::vector<char>(JobDataStream::kChunkSize),
                                    std::vector<char>(JobDataStream::kChunkSize)};
    int current = 0;
    int percent = 0;
    int sdkResult = 0;
    int writeError = 0;
    bool complete = false;
    for (;;) {
        int length = 0;
        sdkResult = stream.ReadNext(buffers[current].data(), JobDataStream::kChunkSize, length);
        // After a cancel, the chunk just read is dropped and complete stays false, so the file
        // never takes its final name.
        if (sdkResult != 0 || IsSaveCancelled(ticket)) {
            break;
        }
        // The file is created only once the first read succeeds, so a failure before any data
        // creates no file.
        if (!output) {
            output = std::make_unique<WholeFileWriter>(target, 0666);
            if (!output->File()) {
                VEQLOG(Debug) << address << " Unable to open file to save job, FilePath::" << path
                              << ", Error::" << std::strerror(output->OpenError());
                // Returns before any commit. The writer object is destroyed with the temporary it
                // opened.
                emit(JobSaveEvent::FAILED, 0, SaveFailureText::LocalError(output->OpenError(), folder));
                return false;
            }
            writer = std::make_unique<ChunkFileWriter>(output->File());
            emit(JobSaveEvent::PROGRESS, 0, wxString());
        }
        // A zero length marks the end. Progress is still reported for it before the loop stops.
        if (length > 0) {
            writeError = writer->Write(buffers[current].data(), static_cast<std::size_t>(length));
            if (writeError != 0) {
                break;
            }
            current = 1 - current;
        }
        if (sizeKnown) {
            percent = SaveProgress::TransferPercent(stream.Offset(), job.m_size);
            emit(JobSaveEvent::PROGRESS, percent, wxString());
        }
        if (length == 0) {
            complete = true;
            break;
        }
    }
    // Finish runs only when no write failed, and its error counts like a write error.
    if (writer && writeError == 0) {
        writeError = writer->Finish();
    }
    writer.reset();
    // Only a file whose every write, sync and close succeeded takes the final name.
    if (complete && writeError == 0) {
        // An incomplete transfer skips Commit, and output is then reset without ever taking the
        // final name.
        writeError = output->Commit();
    }
    output.reset();

    if (complete && writeError == 0) {
        emit(JobSaveEvent::COMPLETED, percent, wxString());
        return true;
    }
    // A local write error is reported ahead of the SDK result.
    if (writeError != 0) {
        VEQLOG(Debug) << address << " Unable to write file to save job, FilePath::" << path
                      << ", Error::" << std::strerror(writeError);
        emit(JobSaveEvent::FAILED, percent, SaveFailureText::LocalError(writeError, folder));
        return false;
    }
    VEQLOG(Debug) << address << " Error occured while saving job from mailbox, Attributes::[FileFormat:"
                  << static_cast<int>(attributes.m_format) << ", pageIndex:" << attributes.m_pageIndex
                  << ", jobid:" << jobId << "] mailbox:" << m_mailboxNameUtf8
                  << ", Error code:" << sdkResult;
    // Reached on an SDK error or a cancel during transfer.
    emit(JobSaveEvent::FAILED, percent, UnexpectedErrorMessage());
    return false;
}

void ZeltoServerMailBox::EmitSaveEvent(unsigned ticket, int kind, int jobId, int percent,
                                       const wxString& message) {
    JobSaveEvent event;
    // Read at emit time, so even a COMPLETED event can carry cancelled if the cancel came after
    // the last check.
    event.m_cancelled = IsSaveCancelled(ticket);
    event.m_eventKind = kind;
    event.m_jobId = jobId;
    event.m_serverAddress = m_server ? m_server->GetIP() : wxString();
    event.m_percent = percent;
    event.m_message = message;
    // Slots run synchronously on the saving thread, which is a pool thread for queued saves.
    m_jobSaveSignal(event);
}
