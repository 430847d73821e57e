// The service core: its picture of the mapping (the server list), the jobs
// database, one connection per mapped server, the job-event queue with its
// worker, and the server connection thread. Job events come from the SDK (jobs
// added to or deleted from a mailbox) and from the reconciliation of the
// connection thread; one worker handles them in order.
//
// The record of placed files (PlacedFiles), the decision on a user's deletion
// (DeletionDecision) and the decided deletions waiting for their controllers
// (PendingDeletions) are classes of their own beside the core.
//
// Lock order: a thread that holds several locks takes them in this order, and
// never one higher in the list while holding one lower:
//   1. m_serversLock
//   2. m_jobsLock
//   3. m_connectionsLock
//   4. m_connectionThreadLock (the connection thread's own lock after it)
//   5. a connection's own lock (ServerConnection::Use): no call is made while
//      one of locks 1-4 is held, and none of them is taken inside a call
//   6. the leaf locks, each taken last and alone: m_placingLock,
//      m_backOffLock, m_monitorNamesLock, m_watcherCallsLock, the job queue's,
//      the watcher's, and the locks inside PlacedFiles, DeletionHold and
//      PendingDeletions
// No connection is ever destroyed while one of locks 1-3 is held.
#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <optional>
#include <mutex>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "BackOff.h"
#include "DeletionDecision.h"
#include "DeletionHold.h"
#include "DownloadAhead.h"
#include "DropwellQueue.h"
#include "DropwellTypes.h"
#include "FolderWatcherSink.h"
#include "PageFolderName.h"
#include "DeletionMatch.h"
#include "PendingDeletions.h"
#include "PlacedFiles.h"
#include "ReportedDeletions.h"
#include "ServerConnection.h"
#include "ServiceRecords.h"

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

    // Whether the service may use folder now: this user's own (nothing of the
    // service's, not even a probe of whether it can be written, goes into a
    // folder another user controls) and writable.
    static bool FolderServed(const wxString& folder);

    // The staging folder of downloads (created when missing), with a trailing separator.
    static wxString StagingFolder();

private:
    friend class ServerConnectionThread;

    DropwellImpl() = default;
    ~DropwellImpl();

    // Empties and removes the staging folder, and the private temporary
    // folder it lies in when this process made one.
    static void RemoveStagingFolder();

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
    // Places a downloaded single-file job under its name, or its collision
    // name when another file holds that name (another job's placed file, a
    // user's file); the jobs database keeps the name it took.
    bool PlaceJobFile(const wxString& staged, const wxString& folder, int jobId, const DROPWELL::stJobDetails& details,
                      const wxString& mailboxId, const wxString& nameIP, wxString& error);
    void RecordJobFileName(const wxString& nameIP, const wxString& mailboxId, int jobId, const wxString& stem);
    // What a transfer of the job (page 0) or of one page of it asks for.
    static DownloadAhead::Request DataRequest(const ServerConnectionPtr& connection, const wxString& mailboxId,
                                              const wxString& password, int jobId,
                                              const DROPWELL::stJobDetails& details, int page);
    // One piece of a transfer, under the connection's lock.
    static int FetchPiece(const DownloadAhead::Request& request, int offset, char* buffer, int& size);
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

    // Page folders (DropwellPageFolder.cpp).
    // Whether another job in the same mapped folder has a page folder named stem.
    bool PageFolderOfAnotherJob(const wxString& nameIP, const wxString& mailboxId, int jobId, const wxString& stem);
    // What one of a paged job's names holds in folder (see PageFolderName).
    PageFolderName::Site PageFolderSite(const wxString& folder, const wxString& stem, const PlacedJob& owner,
                                        const DROPWELL::stJobDetails& job, const wxString& nameIP,
                                        const wxString& mailboxId, int jobId);
    // What the record says of path: placed for this very scan, for another
    // scan (and unchanged since), or neither.
    PageFolderName::Site::Record PlacedRecordOf(const wxString& path, const PlacedJob& owner) const;
    // The first of the earlier names whose folder holds the job's pages with
    // the bytes of those built in building (named builtStem); empty when none.
    wxString EarlierPageFolder(const wxString& folder, const std::vector<wxString>& earlier, const wxString& building,
                               const wxString& builtStem, const PlacedJob& owner,
                               const DROPWELL::stJobDetails& details);
    // Whether a whole page folder may go into folder now: the mailbox is
    // still mapped there, the folder is the service's to use, and no
    // deletions there are held or were seen since deletionsBefore.
    bool PageFolderMayGoIn(const wxString& folder, const wxString& nameIP, const wxString& mailboxId, int jobId,
                           std::uint64_t deletionsBefore);
    // Records the page folder stem, found holding this scan's very pages, as
    // the job's (nothing is written into it).
    bool TakeEarlierPageFolder(const wxString& folder, const wxString& stem, const PlacedJob& owner,
                               const DROPWELL::stJobDetails& details, const wxString& nameIP,
                               const wxString& mailboxId, int jobId, std::uint64_t deletionsBefore);
    // A paged job's new page folder is built aside, under the hidden part
    // name of its stem in the mapped folder, and moved in whole.
    bool MakeBuildFolder(const wxString& building);
    // Moves the whole page folder in (never over anything at its name) and
    // records its pages; false when the mapping changed, the folder's
    // deletions are held, or the name was taken meanwhile.
    bool MovePageFolderIn(const wxString& building, const wxString& folder, const wxString& stem,
                          const PlacedJob& owner, const DROPWELL::stJobDetails& details, const wxString& nameIP,
                          const wxString& mailboxId, int jobId, std::uint64_t deletionsBefore);
    // Removes a build folder with the job's pages in it (what a failed or
    // interrupted build left); a folder holding anything else stays.
    void RemoveBuildFolder(const wxString& building, const DROPWELL::stJobDetails& details, const wxString& stem);
    // The page folder being built now (empty when none).
    void SetBuildingPageFolder(const wxString& path);

    // What had been placed and reported deleted when a listing began.
    struct ListingMarks {
        std::uint64_t placements = 0;
        std::uint64_t reports = 0;
    };
    ListingMarks ListingBegins() const;
    // Reconciliation of one listed mailbox with its folder (DropwellReconcile.cpp):
    // the files placed for jobs gone from the mailbox are removed (placed in
    // this run or an earlier one, but not after the listing began), jobs whose
    // placed file is not there are queued, the service's own leftovers are
    // cleared; a job the listing holds that was reported deleted since it
    // began has its mailbox listed again.
    void ReconcileMailbox(const wxString& nameIP, const wxString& mailboxId, DROPWELL::stFolderMapDetails& mapping,
                          const DROPWELL::JobMap& fetched, const ListingMarks& marks);
    // Removes a job file or page folder whose job is gone, as a reported
    // deletion would: only while it is still as placed.
    void RemoveFilesOfJobGone(const PlacedFiles::GoneJobEntry& gone);
    // Whether this scan of the job is whole in folder as the service placed it for the job.
    bool IsPlaced(const wxString& folder, const PlacedJob& owner, const DROPWELL::stJobDetails& job) const;
    // The same in the folder its mailbox is mapped to now.
    bool JobWhole(const wxString& nameIP, const wxString& mailboxId, int jobId, const DROPWELL::stJobDetails& details);
    // Removes the hidden part files that an interrupted copy of one of jobs
    // (a mailbox mapped to folder) left in directory, but not the one a
    // placement is writing right now, nor any other hidden file.
    void RemoveLeftoverPartFiles(const wxString& folder, const wxString& directory, const DROPWELL::JobMap& jobs);
    // Places a staged file as folder/fileName for owner without replacing
    // another file, or keeps a file there with the same bytes unless it was
    // placed for another scan, or replaces what was placed for this very scan
    // before; the record notes it. taken: the name is held by another file.
    bool PlaceFile(const wxString& staged, const wxString& folder, const wxString& fileName, const PlacedJob& owner,
                   bool& taken, wxString& error);
    // The part file a placement is writing now (empty when none).
    void SetPlacingPartFile(const wxString& path);

    // Jobs whose download failed wait before they are fetched again, longer
    // after each failure: a placement that failed (folder full or not
    // writable, name taken) until the folder changes, a transfer that failed
    // (the controller's refusal, a staging disk that is full) until the
    // mapping is saved again.
    enum class JobFault { Placement, Transfer };
    // Whether the job waits now; until: when its wait ends.
    bool JobBackedOff(const wxString& nameIP, const wxString& mailboxId, int jobId, BackOff::Clock::time_point& until);
    void JobFailed(const wxString& nameIP, const wxString& mailboxId, int jobId, JobFault fault);
    void JobSucceeded(const wxString& nameIP, const wxString& mailboxId, int jobId);
    // A change in folder ends the placement back-offs it concerns; an empty
    // folder (the mapping saved again) ends every back-off.
    void ResetBackOff(const wxString& folder);

    // A folder being removed (DropwellFolderRemoval.cpp).
    // Whether deletions are held in folder, or were seen there since mark
    // (the download began): the job is not placed now but fetched again by a
    // later round, which counts as no failed placement.
    bool PlacementWaitsForDeletions(const wxString& folder, int jobId, std::uint64_t mark);
    // The same for a job about to be fetched: true when it waits (the mailbox
    // is then looked at again a little later, without a back-off for the job).
    bool JobWaitsForDeletions(const wxString& nameIP, const wxString& mailboxId, int jobId);

    // Files deleted from folder whose jobs stay (their deletions were
    // dropped): the deletions count as decided, and the mailboxes mapped
    // there, or to a folder above, are listed again, which brings the files back.
    void KeepDeletedFiles(const wxString& folder, const std::vector<HeldDeletion>& kept);

    // Deletions (DropwellDeletion.cpp).
    // A held deletion whose time is up (on the hold's thread): decided, and
    // handed on to be sent; it never waits for a connection here.
    void MirrorHeldDeletion(const HeldDeletion& held);
    // The decision on a deletion, with the service's mappings and jobs.
    DeletionDecision Decision();
    // Sends a decided deletion (on the thread of its controller), decided
    // again first and once more with the connection in hand.
    PendingDeletions::Outcome SendDeletion(const PendingDeletion& pending);
    // A decided deletion ended: sent, or kept (its file then comes back).
    void DeletionEnded(const PendingDeletion& pending, bool sent);
    // A connection to the controller was set up: its deletions waiting are sent.
    void ConnectionMade(const wxString& nameIP);
    // The job's deletion on the controller was sent: what is left of its
    // files is the user's from now on.
    void KeepOtherFilesOfDeletedJob(const DeletedJob& deleted);
    // Removes the file the service placed for this scan of job; any other
    // file, or one the user changed since, stays (logged). False when the
    // file could not be removed, or is missing from a folder that is missing
    // too; a file gone from a folder still there has nothing left to remove.
    bool RemovePlacedFile(const wxString& path, const PlacedJob& job);
    bool FileAlreadyGone(const wxString& path);
    bool DeleteJobFromFolder(const DROPWELL::stJobDetails& details, const wxString& mailboxId,
                             const wxString& nameIP, int jobId);
    // What the controller says of a job reported deleted: a "deleted" event
    // alone does not remove its file.
    enum class JobLookUp { Gone, Stays, Failed };  // Stays: still listed, or no longer mapped
    JobLookUp LookUpDeletedJob(const wxString& nameIP, const wxString& mailboxId, int jobId);
    // The job stays in the jobs database while its mailbox is still mapped.
    void KeepKnownJob(const wxString& nameIP, const wxString& mailboxId, int jobId,
                      const DROPWELL::stJobDetails& details);
    // The controller said that every job is gone (job id -1): its mailboxes
    // are listed again, which removes the files of the jobs really gone.
    void ReconcileServerAgain(const wxString& nameIP);
    // Removes the page folder with every page when all are as placed for this
    // scan of job (pages: the paths of its pages, as many as the job has);
    // else everything stays and is the user's.
    bool DeleteMultiPageJPEGFile(const wxString& pageFolder, const PlacedJob& job, const std::vector<wxString>& pages);
    // Removes the job's own file or page folder; false when it could not be
    // removed, or its folder is not there.
    bool RemoveJobFiles(const wxString& folder, const PlacedJob& job, const DROPWELL::stJobDetails& details);

    // Connections whose last reference is dropped here, outside every core lock.
    static void Release(std::vector<ServerConnectionPtr>& connections) { connections.clear(); }

    // Watcher calls run only while the core is running; the stop waits for them.
    bool EnterWatcherCall();
    void LeaveWatcherCall();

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
    PendingDeletions m_pendingDeletions;
    ReportedDeletions m_reportedDeletions;
    std::mutex m_placingLock;
    wxString m_placingPart;  // under m_placingLock
    wxString m_buildingPageFolder;  // under m_placingLock
    struct JobBackOff {
        wxString folder;
        JobFault fault = JobFault::Transfer;
        BackOff wait{kFirstJobBackOff, kLongestJobBackOff};
    };
    static constexpr BackOff::Clock::duration kFirstJobBackOff = std::chrono::seconds(2);
    static constexpr BackOff::Clock::duration kLongestJobBackOff = std::chrono::minutes(4);
    std::mutex m_backOffLock;
    std::map<std::tuple<wxString, wxString, int>, JobBackOff> m_backOff;  // NameIP, mailbox id, job id
    std::vector<std::unique_ptr<wxString>> m_monitorNames;
    std::mutex m_monitorNamesLock;

    std::mutex m_watcherCallsLock;
    std::condition_variable m_watcherCallsDone;
    int m_watcherCalls = 0;
};
