/*
 * Runs the service's core as one shared instance: it starts and stops the threads and helpers,
 * turns controller callbacks into queued scan events, and handles each event on the queue thread.
 * A job event is resolved to its mailbox through the jobs database (m_jobsDB, keyed by server,
 * then mailbox, then job) or by asking the controller. It is then downloaded into the mailbox's
 * mapped folder, held back, or has its file deleted. Mappings live in m_servers under
 * m_serversLock, and open controllers live in m_connections under m_connectionsLock. StartDropwell
 * must run before events are accepted, and StopDropwell ends every controller call before it waits
 * for any thread.
 */
#include "DropwellImpl.h"

#include "FolderWatcher.h"
#include "JobAttributes.h"
#include "JobData.h"
#include "JobPaths.h"
#include "Logger.h"
#include "PrivateRecord.h"
#include "ServiceFolders.h"
#include "ServerConnectionThread.h"
#include "StagingFile.h"
#include "VEQHelper.h"

#include <unistd.h>

#include <algorithm>

namespace {

// The record of placed files lies beside the mapping file, one for each user;
// the name all users once shared is read only to carry it over.
wxString PlacedFilesRecord(bool former = false) {
    // The current record is per user through PrivateRecordPath; the former shared file sits in the
    // password-file folder and is passed to Load only to carry its entries over.
    if (!former) return PrivateRecordPath("PlacedFiles");
    wxString folder;
    VEQHelper::GetPasswordFilePath(folder, true);
    return folder + "/PlacedFiles.txt";
}

}  // namespace

// A function-local static, so it is built on first use and destroyed at program exit, when the
// destructor runs StopDropwell.
DropwellImpl* DropwellImpl::GetInstance() {
    static DropwellImpl instance;
    return &instance;
}

// StopDropwell returns at once when the service never started or a stop has already run, so this
// is harmless after an explicit stop.
DropwellImpl::~DropwellImpl() {
    StopDropwell();
}

void DropwellImpl::StartDropwell() {
    // exchange makes a second StartDropwell a no-op until something clears m_started; the stop
    // flags are reset so a fresh start can be stopped again.
    if (m_started.exchange(true)) return;
    m_stopped = false;
    m_stopFinished = false;
    VEQHelper::RemoveLeftoverTempDirs();
    // Staging is emptied before anything is fetched, so a staging file left by an interrupted run
    // cannot be taken for a new job's data.
    ClearStagingFolder(ServiceFolders::Staging());
    // The placed-files record must exist before the helpers and the deletion flow, which consult
    // m_placed.
    m_placed = std::make_unique<PlacedFiles>(PlacedFilesRecord());
    m_placed->Load(PlacedFilesRecord(true));
    MakeHelpers();
    // Each deletion callback runs through m_watcherCalls, so StopDropwell can wait with
    // WaitUntilNone for all that are under way before it stops the holds.
    m_deletionHold.Start(
        [this](const HeldDeletion& held) { m_watcherCalls.Run([&] { m_deletionFlow->Decide(held); }); },
        [this](const wxString& folder, const std::vector<HeldDeletion>& kept) {
            m_watcherCalls.Run([&] { m_deletionFlow->Kept(folder, kept); });
        },
        // The queue's unread changes may be of any folder.
        [](const wxString&) { return FolderWatcher::GetInstance()->Behind(); });
    // The outcome starts as NoConnection, so that value is returned if the Run wrapper does not
    // run the lambda.
    m_pendingDeletions.Start(
        [this](const PendingDeletion& pending) {
            PendingDeletions::Outcome outcome = PendingDeletions::Outcome::NoConnection;
            m_watcherCalls.Run([&] { outcome = m_deletionFlow->Send(pending); });
            return outcome;
        },
        [this](const PendingDeletion& pending, bool sent) {
            m_watcherCalls.Run([&] { m_deletionFlow->Ended(pending, sent); });
        });
    // The queue thread and the connection thread start last, once everything they use exists.
    StartProcessJobThread(&DropwellImpl::ProcessQueue, this);
    StartServerConnectionThread();
    VEQLOG(Debug) << "Dropwell started";
}

bool DropwellImpl::StartServerConnectionThread() {
    std::lock_guard<std::mutex> lock(m_connectionThreadLock);
    auto thread = std::make_unique<ServerConnectionThread>(this);
    // On a failed Create or Run the thread object is destroyed here and m_connectionThread keeps
    // its old value; callers get false.
    if (thread->Create() != wxTHREAD_NO_ERROR || thread->Run() != wxTHREAD_NO_ERROR) return false;
    m_connectionThread = std::move(thread);
    return true;
}

void DropwellImpl::AbortControllerCalls() {
    if (!m_started) return;
    // Setting m_stopped first makes ProcessJobEvent, ServerDisconnected and DownloadFailed ignore
    // whatever arrives while the calls are being aborted.
    m_stopped = true;
    {
        std::lock_guard<std::mutex> lock(m_connectionThreadLock);
        if (m_connectionThread) m_connectionThread->RequestStop();
    }
    // The connections are copied under the lock and aborted outside it, so no lock is held during
    // AbortAll.
    std::vector<ServerConnectionPtr> live;
    {
        std::lock_guard<std::recursive_mutex> lock(m_connectionsLock);
        for (const auto& entry : m_connections) live.push_back(entry.second);
    }
    ServerConnection::AbortAll(live);
}

void DropwellImpl::StopDropwell() {
    // m_stopFinished.exchange lets only the first caller run the stop; the destructor and OnExit
    // can both reach here.
    if (!m_started || m_stopFinished.exchange(true)) return;
    // Every call to a controller ends first, so that no step below waits for
    // one that does not answer: a deletion the watcher is sending, a transfer,
    // a connect. Their work is abandoned.
    AbortControllerCalls();
    // The thread is moved out under its lock, so WakeConnectionThread and DownloadFailed find no
    // thread while it is being waited for.
    std::unique_ptr<ServerConnectionThread> connectionThread;
    {
        std::lock_guard<std::mutex> lock(m_connectionThreadLock);
        connectionThread = std::move(m_connectionThread);
    }
    // Watcher callbacks finish before the deletion queues stop, so none of them feeds a stopped
    // queue.
    m_watcherCalls.WaitUntilNone();
    if (const size_t dropped = m_deletionHold.Stop()) {
        VEQLOG(Debug) << "Dropped " << dropped << " deletions seen just before the stop";
    }
    if (const size_t dropped = m_pendingDeletions.Stop()) {
        VEQLOG(Debug) << "Dropped " << dropped << " deletions waiting for their controllers; their files come back";
    }
    // The connection thread is joined only after the controller calls are aborted and the deletion
    // queues stopped, so it has nothing left to block on.
    if (connectionThread) connectionThread->Wait();
    StopProcessJobThread();
    // Flush comes after the queue thread has stopped, so placements made by the last transfer are
    // written too.
    m_placed->Flush();
    std::vector<ServerConnectionPtr> closing;
    {
        std::lock_guard<std::recursive_mutex> lock(m_connectionsLock);
        // The connections are moved out and the map is cleared under the lock, then released
        // outside it, before the SDK is unloaded on the next lines.
        for (auto& entry : m_connections) closing.push_back(std::move(entry.second));
        m_connections.clear();
    }
    ReleaseConnections(closing);
    VelloraWrapper::VelloraUnload();
    ServiceFolders::RemoveStaging();
    VEQLOG(Debug) << " Dropwell stopped";
}

void DropwellImpl::ResumeDropwell() {
    // exchange(false) makes a Resume without a prior Pause do nothing; after a stop nothing is
    // resumed.
    if (!m_paused.exchange(false) || m_stopped) return;
    // The predicate accepts every server and mailbox, so all mailboxes are listed again and jobs
    // that arrived during the pause are picked up.
    ListMailboxesAgain([](const wxString&, const wxString&) { return true; });
    WakeConnectionThread();
}

void DropwellImpl::WakeConnectionThread() {
    std::lock_guard<std::mutex> lock(m_connectionThreadLock);
    // ServerOrFolderDisconnected is used as the generic wake-up of the connection thread; with no
    // thread (before start or during stop) nothing happens.
    if (m_connectionThread) m_connectionThread->ServerOrFolderDisconnected();
}

void DropwellImpl::DropwellModified() {
    // Run through m_watcherCalls like the other watcher callbacks, so a stop waits for it before
    // the connection thread is released.
    m_watcherCalls.Run([this] {
        std::lock_guard<std::mutex> lock(m_connectionThreadLock);
        if (m_connectionThread) m_connectionThread->DropwellModified();
    });
}

void DropwellImpl::WatchedFolderGone(const wxString& folder) {
    m_watcherCalls.Run([&] {
        // Its mappings wait for the folder as for one that cannot be written; the
        // round that finds it again watches it afresh and reconciles it.
        bool mapped = false;
        {
            std::lock_guard<std::recursive_mutex> lock(m_serversLock);
            for (auto& server : m_servers) {
                for (auto& [id, mapping] : server.MappedFolders) {
                    // folder arrives without a trailing separator, so each mapping's folder is
                    // normalised the same way before comparing.
                    if (JobPaths::WithoutTrailingSeparator(mapping.Folder) != folder) continue;
                    if (!mapped) VEQLOG(Debug) << "Folder " << folder << " got disconnected";
                    // Every mapping of that folder, over every server, is marked, but the
                    // disconnection is logged only once.
                    mapping.Status = DROPWELL::kMappingNotWritable;
                    mapped = true;
                }
            }
        }
        if (mapped) WakeConnectionThread();
        // The deletion flow forgets the folder's held deletions and the job back-offs tied to the
        // folder are reset, so a folder that comes back starts fresh.
        m_deletionFlow->FolderGone(folder);
        m_backOffs.Reset(folder);
    });
}

void DropwellImpl::ChangesLost(const wxString& folder) {
    // What happened there is unknown: no deletion is inferred.
    m_watcherCalls.Run([&] { m_deletionFlow->ChangesLost(folder); });
}

void DropwellImpl::AddMailBoxJob(int jobId, const wxString& nameIP, bool fromServerEvent) {
    // Event type 0 is an added job; ProcessEvent downloads it.
    Add(DROPWELL::stScanEvent{jobId, 0, nameIP, fromServerEvent});
}

void DropwellImpl::DeleteMailBoxJob(int jobId, const wxString& nameIP, bool fromServerEvent) {
    // Event type 1 is a deleted job; a jobId of -1 means every job of the server.
    Add(DROPWELL::stScanEvent{jobId, 1, nameIP, fromServerEvent});
}

// Queue thread entry point: core is the DropwellImpl passed by StartDropwell.
void* DropwellImpl::ProcessQueue(void* core) {
    auto* self = static_cast<DropwellImpl*>(core);
    // The jobs queued behind the one handled are fetched meanwhile; each is
    // still placed here, in queue order.
    DownloadAhead ahead([self](const DROPWELL::stScanEvent& event) { return self->RequestAhead(event); },
                        &JobData::FetchPiece);
    // m_ahead points at this stack object only while the loop runs; TransferToFolder reads it to
    // take pieces already fetched.
    self->m_ahead = &ahead;
    while (!self->WorkerStopRequested()) {
        self->WaitForQEvent();
        while (!self->IsEmtpy() && !self->WorkerStopRequested()) {
            // The window covers the front event and up to kJobsAhead behind it, so downloads ahead
            // start before the front job is handled.
            ahead.Window(self->First(1 + DownloadAhead::kJobsAhead));
            self->ProcessEvent(self->Front());
            // The event is popped only after it is handled, so Front stays valid during
            // ProcessEvent and the window still sees it as first.
            self->Pop();
        }
    }
    // ahead is stopped before m_ahead is cleared, so no transfer can take from a stopped object
    // through the pointer.
    ahead.Stop();
    self->m_ahead = nullptr;
    return nullptr;
}

void DropwellImpl::ProcessEvent(const DROPWELL::stScanEvent& event) {
    wxString mailboxId;
    DROPWELL::stJobDetails details;
    // An unresolved add still reaches DownloadJobToFolder with an empty mailbox, which fails at
    // once and is logged.
    if (event.eventType == 0) {
        const bool resolved = UpdateJobsDB(event, mailboxId, details);
        std::optional<BackOff::Clock::time_point> until;
        if (resolved && (until = m_backOffs.Until(event.serverName, mailboxId, event.jobId))) {
            // Asked for again once the back-off is over (or the folder changes).
            DownloadFailed(event.serverName, mailboxId, *until);
        } else if (resolved && m_deletionFlow->JobWaits(event.serverName, mailboxId, event.jobId)) {
            // Fetched once the folder's held deletions are decided.
        } else if (resolved && !event.fromServerEvent &&
                   m_placement->IsWhole(PlacedJob::Of(event.serverName, mailboxId, event.jobId, details), details)) {
            // Queued by a reconciliation while its download was under way: it is whole now.
            m_backOffs.Succeeded(event.serverName, mailboxId, event.jobId);
        } else if (!DownloadJobToFolder(event.jobId, details, resolved ? mailboxId : wxString(), event.serverName)) {
            // With an empty mailboxId FolderDisConnected finds no mapping and changes nothing.
            FolderDisConnected(event.serverName, mailboxId);
            if (resolved) {
                // A failed placement has started its wait already; any other failure starts one now.
                m_backOffs.Failed(event.serverName, mailboxId, event.jobId, JobBackOffs::Fault::Transfer);
                // Until gives the time the back-off ends; the mailbox is retried then rather than
                // at once.
                if ((until = m_backOffs.Until(event.serverName, mailboxId, event.jobId))) {
                    DownloadFailed(event.serverName, mailboxId, *until);
                }
            }
        } else {
            m_backOffs.Succeeded(event.serverName, mailboxId, event.jobId);
        }
    } else if (event.eventType == 1) {
        // Only deletions from the controller are recorded as reported; ones queued locally are
        // not.
        if (event.fromServerEvent) m_reportedDeletions.Reported(event.serverName, event.jobId);
        if (event.jobId == -1) {
            // "Every job deleted" is checked against the controller's own
            // lists: the reconciliation removes the files of the jobs really
            // gone, and only those.
            VEQLOG(Debug) << "Server " << event.serverName
                          << " reported every job deleted; its mailboxes are listed again";
            ListMailboxesAgain([&](const wxString& nameIP, const wxString&) { return nameIP == event.serverName; });
            WakeConnectionThread();
        } else if (UpdateJobsDB(event, mailboxId, details)) {
            const JobLookUp lookUp = LookUpDeletedJob(event.serverName, mailboxId, event.jobId);
            if (lookUp != JobLookUp::Gone) {
                // Said to be deleted, yet still listed (or not known to be
                // gone): its file stays, and the job stays known.
                KeepKnownJob(event.serverName, mailboxId, event.jobId, details);
                // Not known: its mailbox is listed again (with the listing's
                // own back-off while that fails), which removes the file of a
                // job gone.
                if (lookUp == JobLookUp::Failed) DownloadFailed(event.serverName, mailboxId, BackOff::Clock::now());
            } else if (!DeleteJobFromFolder(details, mailboxId, event.serverName, event.jobId)) {
                // The file could not be removed now (its folder away or not
                // writable, perhaps back a moment later): the job stays known, so
                // that the reconciliation that finds the folder again removes it.
                FolderDisConnected(event.serverName, mailboxId);
                KeepKnownJob(event.serverName, mailboxId, event.jobId, details);
            }
        }
    }
}

DropwellImpl::JobLookUp DropwellImpl::LookUpDeletedJob(const wxString& nameIP, const wxString& mailboxId, int jobId) {
    wxString password, folder;
    // With no mapping there is no folder to delete from, so the job is treated as still present.
    if (!GetFolderMapDetails(nameIP, mailboxId, password, folder)) return JobLookUp::Stays;
    const ServerConnectionPtr connection = FindConnection(nameIP);
    if (!connection) return JobLookUp::Failed;
    unsigned char inBox = 1;
    const std::string box(mailboxId.utf8_str()), pw(password.utf8_str());
    const int rc = connection->Use([&](VelloraWrapper& w) { return w.SCAN_isJobInMailbox(box, pw, jobId, &inBox); });
    // Only a successful call that says the job is absent counts as Gone; any error code keeps the
    // file.
    if (rc == 0 && !inBox) return JobLookUp::Gone;
    VEQLOG(Debug) << "Job " << jobId << " of mailbox " << mailboxId << " on " << nameIP << " was reported deleted but "
                  << (rc == 0 ? "is still in its mailbox" : "could not be looked up (" + std::to_string(rc) + ")")
                  << "; its file is kept";
    // Stays means the controller still lists it; Failed makes the caller list the mailbox again
    // right away.
    return rc == 0 ? JobLookUp::Stays : JobLookUp::Failed;
}

void DropwellImpl::KeepKnownJob(const wxString& nameIP, const wxString& mailboxId, int jobId,
                                const DROPWELL::stJobDetails& details) {
    // Servers then jobs, the same order as in UpdateJobsDB, so the two locks are always taken in
    // one order.
    std::lock_guard<std::recursive_mutex> servers(m_serversLock);
    std::lock_guard<std::recursive_mutex> jobs(m_jobsLock);
    wxString password, folder;
    // The job is remembered only while its mailbox is still mapped, so an unmapped mailbox
    // collects no entries.
    if (GetFolderMapDetails(nameIP, mailboxId, password, folder)) m_jobsDB[nameIP][mailboxId][jobId] = details;
}

ServerConnectionPtr DropwellImpl::FindConnection(const wxString& nameIP) {
    std::lock_guard<std::recursive_mutex> lock(m_connectionsLock);
    const auto found = m_connections.find(nameIP);
    // Returns an empty pointer when no connection is open for that name; callers treat that as a
    // failure.
    return found == m_connections.end() ? ServerConnectionPtr() : found->second;
}

bool DropwellImpl::UpdateJobsDB(const DROPWELL::stScanEvent& event, wxString& mailboxId,
                                DROPWELL::stJobDetails& details) {
    // Only adds reported by the controller ask the controller; everything else reads the database,
    // erasing the entry when the event came from the controller (a reported deletion).
    if (!(event.fromServerEvent && event.eventType == 0)) {
        return GetJobDetailsFromDB(event.serverName, event.jobId, mailboxId, details, event.fromServerEvent);
    }
    const ServerConnectionPtr connection = FindConnection(event.serverName);
    if (!connection) return false;
    // The mappings are copied so that no core lock is held during the SDK calls.
    std::map<wxString, DROPWELL::stFolderMapDetails> mappings;
    {
        std::lock_guard<std::recursive_mutex> lock(m_serversLock);
        for (auto& server : m_servers) {
            if (server.NameIP != event.serverName) continue;
            for (auto& [id, mapping] : server.MappedFolders) {
                // Not-writable mappings are skipped; a folder no longer served is marked not
                // writable here and the connection thread is woken to deal with it.
                if (mapping.Status == DROPWELL::kMappingNotWritable) continue;
                if (!ServiceFolders::Served(mapping.Folder)) {
                    mapping.Status = DROPWELL::kMappingNotWritable;
                    WakeConnectionThread();
                    continue;
                }
                mappings[id] = mapping;
            }
            break;
        }
    }
    // Each mapped mailbox is asked in turn; for example with mailboxes A and B and job 42 only in
    // B, A answers not in box and is skipped, and B's details are stored under [server][B][42].
    for (const auto& [id, mapping] : mappings) {
        unsigned char inBox = 0;
        const std::string box(id.utf8_str()), password(mapping.Password.utf8_str());
        const int rc = connection->Use([&](VelloraWrapper& w) {
            return w.SCAN_isJobInMailbox(box, password, event.jobId, &inBox);
        });
        // A failed lookup does not end the search; the other mailboxes are still asked.
        if (rc != 0) {
            // The job may be this mailbox's (a wrong password, a call that
            // failed): the mailbox is listed again soon, which fetches it.
            DownloadFailed(event.serverName, id, BackOff::Clock::now() + JobBackOffs::kFirst);
            continue;
        }
        if (!inBox) continue;
        if (!GetJobDetailsFromServer(connection, id, mapping.Password, event.jobId, details)) continue;
        mailboxId = id;
        // Taken after the SDK calls so no core lock is held while the controller answers.
        std::lock_guard<std::recursive_mutex> servers(m_serversLock);
        std::lock_guard<std::recursive_mutex> jobs(m_jobsLock);
        // Only a mailbox that is still mapped gets the job.
        for (const auto& server : m_servers) {
            if (server.NameIP == event.serverName && server.MappedFolders.count(id)) {
                m_jobsDB[event.serverName][id][event.jobId] = details;
                return true;
            }
        }
        // The first mailbox holding the job decides: if it was unmapped meanwhile, no other
        // mailbox is tried.
        return false;
    }
    return false;
}

int DropwellImpl::GetAllJobDetailsFromServer(const ServerConnectionPtr& connection, const wxString& mailboxId,
                                             const wxString& password, DROPWELL::JobMap& jobs) {
    const std::string box(mailboxId.utf8_str()), pw(password.utf8_str());
    ScanJobList* list = nullptr;
    const int rc = connection->Use([&](VelloraWrapper& w) {
        const int result = w.SCAN_getJobListInMailbox(box, pw, &list);
        if (result == 0 && list) {
            // Every entry of a listed mailbox is read into jobs, replacing a job already there
            // with the same id.
            for (int i = 0; i < list->count; ++i) {
                DROPWELL::stJobDetails details;
                JobAttributes::Read(&list->entries[i].attributes, list->entries[i].jobId, details);
                jobs[list->entries[i].jobId] = details;
            }
        }
        // The list is freed inside the same Use call that got it, whatever the result was.
        if (list) w.SCAN_freeScanJobList(list);
        return result;
    });
    // A failure is logged by the caller, once for each change.
    return rc;
}

bool DropwellImpl::GetJobDetailsFromServer(const ServerConnectionPtr& connection, const wxString& mailboxId,
                                           const wxString& password, int jobId,
                                           DROPWELL::stJobDetails& details) {
    DROPWELL::JobMap jobs;
    const std::string box(mailboxId.utf8_str()), pw(password.utf8_str());
    ScanJobList* list = nullptr;
    bool found = false;
    const int rc = connection->Use([&](VelloraWrapper& w) {
        const int result = w.SCAN_getJobListInMailbox(box, pw, &list);
        if (result == 0 && list) {
            // The loop stops at the first entry with the job's id.
            for (int i = 0; i < list->count && !found; ++i) {
                if (list->entries[i].jobId != jobId) continue;
                JobAttributes::Read(&list->entries[i].attributes, jobId, details);
                found = true;
            }
        }
        if (list) w.SCAN_freeScanJobList(list);
        return result;
    });
    if (rc != 0) {
        VEQLOG(Error) << "Failed to get job list from mail box" << mailboxId << ", Vellora error code - " << rc;
    }
    // A successful call that does not list the job returns false without logging.
    return rc == 0 && found;
}

bool DropwellImpl::GetJobDetailsFromDB(const wxString& nameIP, int jobId, wxString& mailboxId,
                                       DROPWELL::stJobDetails& details, bool erase) {
    std::lock_guard<std::recursive_mutex> lock(m_jobsLock);
    const auto server = m_jobsDB.find(nameIP);
    if (server == m_jobsDB.end()) return false;
    // The first mailbox holding the job id wins; job ids are looked up per server, not per
    // mailbox.
    for (auto& [id, jobs] : server->second) {
        const auto job = jobs.find(jobId);
        if (job == jobs.end()) continue;
        mailboxId = id;
        details = job->second;
        if (erase) jobs.erase(job);
        return true;
    }
    return false;
}

bool DropwellImpl::GetFolderMapDetails(const wxString& nameIP, const wxString& mailboxId, wxString& password,
                                       wxString& folder) {
    std::lock_guard<std::recursive_mutex> lock(m_serversLock);
    bool found = false;
    // There is no break: if several server entries share the name and map the mailbox, the last
    // one fills password and folder.
    for (const auto& server : m_servers) {
        if (server.NameIP != nameIP) continue;
        const auto mapping = server.MappedFolders.find(mailboxId);
        if (mapping == server.MappedFolders.end()) continue;
        password = mapping->second.Password;
        folder = mapping->second.Folder;
        found = true;
    }
    return found;
}

void DropwellImpl::ScanEventExCallbackFunction(VelloraScanEventEx* event) {
    // Types above 9 are dropped here; of the rest, ProcessJobEvent acts only on 0 and 1.
    if (!event || event->type > 9) return;
    GetInstance()->ProcessJobEvent(*event);
}

void DropwellImpl::ProcessJobEvent(const VelloraScanEventEx& event) {
    // Events during a pause are dropped, not queued; ResumeDropwell lists every mailbox again to
    // catch up.
    if (m_paused || m_stopped) {
        VEQLOG(Error) << "Job Event received but folder mapping is either paused or in stop state";
        return;
    }
    wxString nameIP;
    {
        std::lock_guard<std::recursive_mutex> lock(m_connectionsLock);
        // The event carries the SDK's server handle; the name is found by matching it against each
        // open connection.
        for (const auto& [name, connection] : m_connections) {
            if (connection->HasHandle(event.server)) {
                nameIP = name;
                break;
            }
        }
    }
    if (nameIP.empty()) {
        VEQLOG(Error) << "ServerName is Empty";
        return;
    }
    if (event.type == 1) {
        DeleteMailBoxJob(event.jobId, nameIP, true);
    } else if (event.type == 0) {
        AddMailBoxJob(event.jobId, nameIP, true);
    }
}

int DropwellImpl::MonitorServer(const wxString& nameIP, const ServerConnectionPtr& connection) {
    // Monitoring is switched on first; the disconnect callback is registered only if that
    // succeeds.
    int rc = connection->Use([](VelloraWrapper& w) { return w.INIT_monitorServer(3, 15); });
    if (rc != 0) {
        VEQLOG(Error) << "MonitorServer() failed with Vellora error code - " << rc;
        return rc;
    }
    wxString* context = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_monitorNamesLock);
        // One heap string per name is reused across reconnections; the unique_ptr keeps each
        // string's address fixed when the vector grows, so the context the SDK holds stays valid.
        for (const auto& name : m_monitorNames) {
            if (*name == nameIP) context = name.get();
        }
        if (!context) {
            m_monitorNames.push_back(std::make_unique<wxString>(nameIP));
            context = m_monitorNames.back().get();
        }
    }
    rc = connection->Use([context](VelloraWrapper& w) {
        return w.NB_registerCallback(&DropwellImpl::ServerMonitorCallbackFunction, context);
    });
    if (rc != 0) {
        VEQLOG(Error) << "NB_registerCallback() failed with Vellora error code - " << rc;
    }
    return rc;
}

void DropwellImpl::ServerMonitorCallbackFunction(void* context) {
    // context is one of the m_monitorNames strings given to NB_registerCallback.
    if (context) GetInstance()->ServerDisconnected(*static_cast<wxString*>(context));
}

void DropwellImpl::ServerDisconnected(const wxString& nameIP) {
    // After a stop began, a lost connection needs no reconnection.
    if (m_stopped) return;
    std::lock_guard<std::recursive_mutex> lock(m_serversLock);
    VEQLOG(Debug) << "Server disconnected " << nameIP;
    // Lost is set on the connection before the statuses change.
    if (const ServerConnectionPtr connection = FindConnection(nameIP)) connection->MarkLost();
    for (auto& server : m_servers) {
        if (server.NameIP != nameIP) continue;
        server.Status = DROPWELL::kServerNeedsConnection;
        for (auto& [id, mapping] : server.MappedFolders) {
            // Each of its mappings must be reconciled once the server is connected again.
            mapping.Status = DROPWELL::kMappingToReconcile;
            VEQHelper::ChangeFolderIcon(mapping.Folder, true);
        }
    }
    WakeConnectionThread();
}

void DropwellImpl::DownloadFailed(const wxString& nameIP, const wxString& mailboxId, BackOff::Clock::time_point at) {
    // During a stop no retry is scheduled.
    if (m_stopped || WorkerStopRequested()) return;
    {
        std::lock_guard<std::recursive_mutex> lock(m_serversLock);
        // A set of server and mailbox pairs, so repeated failures of one mailbox keep one entry.
        m_retryMappings.emplace(nameIP, mailboxId);
    }
    std::lock_guard<std::mutex> lock(m_connectionThreadLock);
    // RetryAt is given the time; an earlier time given by another call may make the thread run
    // sooner.
    if (m_connectionThread) m_connectionThread->RetryAt(at);
}

bool DropwellImpl::FolderDisConnected(const wxString& nameIP, const wxString& mailboxId) {
    std::lock_guard<std::recursive_mutex> lock(m_serversLock);
    for (auto& server : m_servers) {
        if (server.NameIP != nameIP) continue;
        const auto mapping = server.MappedFolders.find(mailboxId);
        if (mapping == server.MappedFolders.end()) continue;
        // The cached served state is dropped first so Served checks the folder afresh.
        ServiceFolders::ForgetServed(mapping->second.Folder);
        if (!ServiceFolders::Served(mapping->second.Folder)) {
            VEQLOG(Debug) << "Folder " << mapping->second.Folder << " got disconnected";
            mapping->second.Status = DROPWELL::kMappingNotWritable;
            WakeConnectionThread();
            return true;
        }
    }
    // False when no mapping matches or the folder is still served.
    return false;
}

