// The service core: its picture of the mapping (the server list), the jobs
// database, one connection per mapped server, the job-event queue with its
// worker, and the server connection thread. Job events come from the SDK (jobs
// added to or deleted from a mailbox) and from the reconciliation of the
// connection thread; one worker handles them in order.
//
// Beside the core, in classes of their own that unit tests reach (made and
// wired to it in DropwellWiring.cpp): the record of placed files
// (PlacedFiles), the decision on a user's deletion (DeletionDecision), the way
// of a deletion between the watcher, the hold, the downloads and the mappings
// (DeletionFlow), the decided deletions waiting for their controllers
// (PendingDeletions), the placement of files (Placement), page-folder builds
// (PageFolderBuild), the removal of placed files (PlacedRemoval), the jobs'
// back-offs (JobBackOffs) and the gate of watcher calls (WatcherCalls).
//
// Lock order: a thread that holds several locks takes them in this order, and
// never one higher in the list while holding one lower:
//   1. m_serversLock
//   2. m_jobsLock
//   3. m_connectionsLock
//   4. m_connectionThreadLock (the connection thread's own lock after it)
//   5. a connection's own lock (ServerConnection::Use): no call is made while
//      one of locks 1-4 is held, and none of them is taken inside a call
//   6. the leaf locks, each taken last and alone: m_monitorNamesLock, the
//      job queue's, the watcher's, and the locks inside PlacedFiles,
//      DeletionHold, PendingDeletions, JobBackOffs, Placement and
//      WatcherCalls (whose calls run outside its lock)
// No connection is ever destroyed while one of locks 1-3 is held.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "BackOff.h"
#include "DeletionDecision.h"
#include "DeletionFlow.h"
#include "DeletionHold.h"
#include "DeletionMatch.h"
#include "DownloadAhead.h"
#include "DropwellQueue.h"
#include "DropwellTypes.h"
#include "FolderWatcherSink.h"
#include "JobBackOffs.h"
#include "PageFolderBuild.h"
#include "PendingDeletions.h"
#include "Placement.h"
#include "PlacedFiles.h"
#include "PlacedRemoval.h"
#include "ReportedDeletions.h"
#include "ServerConnection.h"
#include "ServiceRecords.h"
#include "WatcherCalls.h"

#include <vellora.h>

class ServerConnectionThread;

class DropwellImpl : public DropwellMailBoxJobQueue<DROPWELL::stScanEvent>, public FolderWatcherSink {
public:
    static DropwellImpl* GetInstance();

    // Starts the job-queue worker and the connection thread; clears what an
    // interrupted run left in the staging folder.
    void StartDropwell();
    // Ends every call to a controller at once (each connection, and one being
    // made, is aborted) and keeps new ones from starting; from any thread, as
    // the first step of a stop. Later events are ignored.
    void AbortControllerCalls();
    // AbortControllerCalls, then stops both threads and waits for them and
    // for watcher calls under way, writes the record of placed files, closes
    // the connections, unloads the SDK and removes the staging folder.
    void StopDropwell();
    void PauseDropwell() { m_paused = true; }
    // Controller events dropped while paused are made up for: every reconciled
    // mailbox is listed again.
    void ResumeDropwell();

    bool StartServerConnectionThread();
    void AddMailBoxJob(int jobId, const wxString& nameIP, bool fromServerEvent);
    void DeleteMailBoxJob(int jobId, const wxString& nameIP, bool fromServerEvent);

    // FolderWatcherSink, on the watcher's read-loop thread.
    void DropwellModified() override;
    // A deletion is held a moment and mirrored only when its folder is still
    // the same folder then (see DeletionHold).
    void JobDeletedFromFolder(const wxString& directory, const wxString& fileName,
                              const FileIdentity& identity) override;
    void WatchedFolderGone(const wxString& folder) override;
    // Nothing missing there is taken for a deletion: the files come back.
    void ChangesLost(const wxString& folder) override;

private:
    friend class ServerConnectionThread;

    DropwellImpl() = default;
    ~DropwellImpl();

    // Makes the classes beside the core (DropwellWiring.cpp), before the threads start.
    void MakeHelpers();

    static void* ProcessQueue(void* core);
    void ProcessEvent(const DROPWELL::stScanEvent& event);

    // Resolving events.
    bool UpdateJobsDB(const DROPWELL::stScanEvent& event, wxString& mailboxId, DROPWELL::stJobDetails& details);
    int GetAllJobDetailsFromServer(const ServerConnectionPtr& connection, const wxString& mailboxId,
                                   const wxString& password, DROPWELL::JobMap& jobs);
    bool GetJobDetailsFromServer(const ServerConnectionPtr& connection, const wxString& mailboxId,
                                 const wxString& password, int jobId, DROPWELL::stJobDetails& details);
    bool GetJobDetailsFromDB(const wxString& nameIP, int jobId, wxString& mailboxId,
                             DROPWELL::stJobDetails& details, bool erase);
    bool GetFolderMapDetails(const wxString& nameIP, const wxString& mailboxId, wxString& password,
                             wxString& folder);
    ServerConnectionPtr FindConnection(const wxString& nameIP);

    // SDK callbacks.
    static void ScanEventExCallbackFunction(VelloraScanEventEx* event);
    static void ServerMonitorCallbackFunction(void* context);
    void ProcessJobEvent(const VelloraScanEventEx& event);
    int MonitorServer(const wxString& nameIP, const ServerConnectionPtr& connection);
    void ServerDisconnected(const wxString& nameIP);
    // True when the mapping's folder was found not writable (status 2 then).
    bool FolderDisConnected(const wxString& nameIP, const wxString& mailboxId);
    // A download failed for another reason than the folder: the mailbox is
    // reconciled again at the time given, so the job arrives once the fault is gone.
    void DownloadFailed(const wxString& nameIP, const wxString& mailboxId, BackOff::Clock::time_point at);
    void WakeConnectionThread();

    // Downloads (DropwellDownload.cpp).
    bool DownloadJobToFolder(int jobId, const DROPWELL::stJobDetails& details, const wxString& mailboxId,
                             const wxString& nameIP);
    bool DownloadJobToFolderJPEG(int jobId, const DROPWELL::stJobDetails& details, const wxString& mailboxId,
                                 const wxString& nameIP);
    bool DownloadJobToFolderOthers(int jobId, const DROPWELL::stJobDetails& details, const wxString& mailboxId,
                                   const wxString& nameIP);
    bool SaveOneSingleJpegPageToDisk(int jobId, const DROPWELL::stJobDetails& details, const wxString& mailboxId,
                                     const wxString& nameIP, int page, const wxString& pageFolderName);
    // The transfer a queued event will make, when its job may be fetched
    // ahead of the worker (on the thread that fetches ahead): a job of the
    // jobs database whose single file is due, as far as can be told now.
    std::optional<DownloadAhead::Request> RequestAhead(const DROPWELL::stScanEvent& event);
    // Fetches the job (page 0) or one page of it and places it; a page goes
    // into pageDirectory, the page folder pageFolderName itself or the one
    // being built aside for it.
    bool TransferToFolder(int jobId, const DROPWELL::stJobDetails& details, const wxString& mailboxId,
                          const wxString& nameIP, int page, const wxString& pageFolderName,
                          const wxString& pageDirectory);

    // What had been placed and reported deleted when a listing began.
    struct ListingMarks {
        std::uint64_t placements = 0;
        std::uint64_t reports = 0;
    };
    // Reconciliation of one listed mailbox with its folder (DropwellReconcile.cpp):
    // the files placed for jobs gone from the mailbox are removed (placed in
    // this run or an earlier one, but not after the listing began), jobs whose
    // placed file is not there are queued, the service's own leftovers are
    // cleared; a job the listing holds that was reported deleted since it
    // began has its mailbox listed again.
    void ReconcileMailbox(const wxString& nameIP, const wxString& mailboxId, DROPWELL::stFolderMapDetails& mapping,
                          const DROPWELL::JobMap& fetched, const ListingMarks& marks);

    // Deletions (DropwellDeletion.cpp).
    // Sends the deletion of found (on the thread of its controller), decided
    // once more with the connection in hand.
    PendingDeletions::Outcome SendDeletion(const HeldDeletion& held, const DeletedJob& found);
    // The reconciled mappings which picks (by NameIP and folder) are listed
    // again; true when there was one.
    bool ListMailboxesAgain(const std::function<bool(const wxString& nameIP, const wxString& folder)>& which);
    bool DeleteJobFromFolder(const DROPWELL::stJobDetails& details, const wxString& mailboxId,
                             const wxString& nameIP, int jobId);
    // What the controller says of a job reported deleted: a "deleted" event
    // alone does not remove its file.
    enum class JobLookUp { Gone, Stays, Failed };  // Stays: still listed, or no longer mapped
    JobLookUp LookUpDeletedJob(const wxString& nameIP, const wxString& mailboxId, int jobId);
    // The job stays in the jobs database while its mailbox is still mapped.
    void KeepKnownJob(const wxString& nameIP, const wxString& mailboxId, int jobId,
                      const DROPWELL::stJobDetails& details);
    // Removes the page folder with every page when all are as placed for
    // this scan of job (see PlacedRemoval).
    bool DeleteMultiPageJPEGFile(const wxString& pageFolder, const PlacedJob& job, const std::vector<wxString>& pages);

    std::vector<DROPWELL::stServerFolderMapDetails> m_servers;
    DROPWELL::JobsDatabase m_jobsDB;
    std::map<wxString, ServerConnectionPtr> m_connections;
    std::recursive_mutex m_serversLock;
    std::recursive_mutex m_jobsLock;
    std::recursive_mutex m_connectionsLock;
    std::unique_ptr<ServerConnectionThread> m_connectionThread;
    std::mutex m_connectionThreadLock;  // guards m_connectionThread against the stop
    std::atomic<bool> m_paused{false};
    std::atomic<bool> m_stopped{false};       // set by the first step of a stop
    std::atomic<bool> m_stopFinished{false};  // StopDropwell has run
    std::atomic<bool> m_started{false};
    std::set<std::pair<wxString, wxString>> m_retryMappings;  // NameIP, mailbox id; under m_serversLock
    std::vector<char> m_pieceBuffer;  // the worker's data buffer, reused by every download
    DownloadAhead* m_ahead = nullptr;   // the worker's, while it runs; used by the worker only
    std::unique_ptr<PlacedFiles> m_placed;  // made before the threads start
    DeletionHold m_deletionHold{DeletionRule::kBaseQuiet};
    std::unique_ptr<DeletionDecision> m_decision;   // made before the threads start
    std::unique_ptr<DeletionFlow> m_deletionFlow;   // made before the threads start
    PendingDeletions m_pendingDeletions;
    ReportedDeletions m_reportedDeletions;
    std::unique_ptr<Placement> m_placement;          // made before the threads start
    std::unique_ptr<PageFolderBuild> m_pageFolders;  // made before the threads start
    std::unique_ptr<PlacedRemoval> m_removal;        // made before the threads start
    std::vector<std::unique_ptr<wxString>> m_monitorNames;
    std::mutex m_monitorNamesLock;
    JobBackOffs m_backOffs{[this](const wxString& nameIP, const wxString& mailboxId) {
        wxString password, folder;
        GetFolderMapDetails(nameIP, mailboxId, password, folder);
        return folder;
    }};
    // Watcher calls run only while the core is running; the stop waits for them.
    WatcherCalls m_watcherCalls{[this] { return m_started && !m_stopped; }};
};
