// The service's worker that keeps the core's picture of the mapping in step with
// the mapping file and with the servers: it reloads the mapping when told that
// it changed, connects every server that needs a connection, and reconciles
// each mapped mailbox that is not yet in step (stale files removed, missing
// jobs queued, the folder marked ok). Between rounds it sleeps until a notice
// or the stop request comes; both are part of the wait's predicate. Reloads
// come at most once a second however often the mapping is signalled (the
// first read after the start holds nothing off, see ReloadLimit), and
// whatever failed (a connect, a mailbox's listing) waits longer after each
// failure before it is tried again.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sys/types.h>
#include <utility>
#include <vector>

#include <wx/thread.h>

#include "BackOff.h"
#include "DropwellTypes.h"
#include "KnownMappings.h"
#include "ReloadLimit.h"
#include "ServerConnection.h"
#include "ServiceRecords.h"

#include "DropwellImpl.h"

class ServerConnectionThread : public wxThread {
public:
    explicit ServerConnectionThread(DropwellImpl* core);

    // The mapping file changed: reload it on the next round, or a second after
    // the last reload when that was less.
    void DropwellModified();
    // A server was lost or a folder became inaccessible: run a round.
    void ServerOrFolderDisconnected();
    // Runs a round at the time given (after a failed download), unless one comes sooner.
    void RetryAt(BackOff::Clock::time_point at);
    // Ends the thread after its current round, which a connection being set
    // up no longer holds up; the caller then waits for it.
    void RequestStop();

    // Reads the server's version: 0 when the server answered (version 0 when
    // its text is no number), else the SDK's failure.
    static int ReadServerVersion(const ServerConnectionPtr& connection, long& version);
    // Whether the version is above 9 (logged when not).
    static bool IsSupportedServer(const ServerConnectionPtr& connection, long version);

protected:
    ExitCode Entry() override;

private:
    using Mappings = std::map<wxString, DROPWELL::stFolderMapDetails>;

    enum class Wake { Notice, Stop };
    // Waits until a notice (or, with pauseOnly, the pause's end) or the stop.
    Wake WaitForEvent();
    // Runs a round at the time given, unless one comes sooner.
    void ScheduleRound(std::chrono::steady_clock::time_point at);
    bool Pause(int milliseconds);
    bool StopRequested();

    // Reloads the mapping; true when it changed or was saved again (a round is due then).
    bool UpdateFolderMapDB();
    bool UpdateServerList(std::vector<DROPWELL::stServerFolderMapDetails>& current,
                          std::vector<DROPWELL::stServerFolderMapDetails>& fresh,
                          std::vector<ServerConnectionPtr>& closing);
    void UpdateMailboxes(const Mappings* current, Mappings& fresh, DROPWELL::MailboxJobs& jobs);
    void RemoveWatchEntry(const wxString& folder);
    bool UpdateJobs();
    int ConnectServer(DROPWELL::stServerFolderMapDetails& server, std::vector<ServerConnectionPtr>& closing);
    // Version, scan session, map entry and subscriptions of a connected server.
    int SetUpConnection(DROPWELL::stServerFolderMapDetails& server, const ServerConnectionPtr& connection,
                        std::vector<ServerConnectionPtr>& closing);
    // A connection being made or set up, not yet in the core's map; the stop ends it.
    bool SetConnecting(const ServerConnectionPtr& connection);
    // Reconciles the server's mailboxes; a failure of the connection is
    // returned, one of a single mailbox makes that mailbox wait.
    int ReconcileServer(DROPWELL::stServerFolderMapDetails& server, bool& folderTrouble);
    // A mailbox whose listing failed with rc: it waits, shown as not accessible
    // with the warning icon; the change is logged once.
    void MailboxNotListed(const wxString& nameIP, const wxString& mailboxId, DROPWELL::stFolderMapDetails& mapping,
                          int rc);
    // Whether the mailbox waits after a failed listing (a round is then set for its end).
    bool MailboxWaits(const wxString& nameIP, const wxString& mailboxId);
    void MailboxListed(const wxString& nameIP, const wxString& mailboxId);
    // A connect or set-up of the server failed: it waits before the next.
    void ConnectFailed(const wxString& nameIP);
    // Probes folder, which every round does while it cannot be written; only
    // a change of the answer is logged.
    bool FolderWritable(const wxString& folder);
    void ReconcileMailbox(const wxString& nameIP, const wxString& mailboxId,
                          DROPWELL::stFolderMapDetails& mapping, const DROPWELL::JobMap& fetched,
                          const DropwellImpl::ListingMarks& marks);

    DropwellImpl* m_core;
    std::mutex m_eventMutex;
    std::condition_variable m_eventCond;
    bool m_bFolderMapDBInitilized = false;
    bool m_bUpdateJobs = false;
    bool m_stop = false;
    bool m_retryPending = false;
    std::chrono::steady_clock::time_point m_retryAt;
    ServerConnectionPtr m_connecting;  // under m_eventMutex

    // Servers whose connect or set-up failed, and mailboxes whose listing
    // failed (with the error last logged): each waits before its next try.
    // A saved mapping ends every wait. Used by this thread only.
    std::map<wxString, BackOff> m_connectRetry;
    struct MailboxRetry {
        BackOff wait;
        int error;
    };
    std::map<std::pair<wxString, wxString>, MailboxRetry> m_mailboxRetry;  // NameIP, mailbox id
    // What the last reload read: the file's identity and its mappings, so that
    // a signal without a save changes nothing (logged once in the service's
    // life). Used by this thread only.
    struct FileStamp {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        long long modified = 0, changed = 0;  // nanoseconds
        bool operator==(const FileStamp& other) const;
    };
    static FileStamp StampOf(const wxString& path);
    std::optional<FileStamp> m_lastStamp;
    std::optional<std::vector<DROPWELL::stServerFolderMapDetails>> m_lastRead;
    bool m_unchangedLogged = false;
    ReloadLimit m_reloadLimit;  // under m_eventMutex
    // Mapped folders last found not writable. Used by this thread only.
    std::set<wxString> m_unwritableFolders;
    // What of the mapping file this user's service follows. This thread only.
    KnownMappings m_knownMappings{KnownMappings::RecordPath()};
};
