#include "ServerConnectionThread.h"

#include "DropwellImpl.h"
#include "FolderOwner.h"
#include "FolderWatcher.h"
#include "Logger.h"
#include "PlainPath.h"
#include "SynchronizedReadWrite.h"
#include "VEQHelper.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <set>

namespace {

constexpr int kRoundPauseMs = 100;
// A server that could not be connected or set up (its version not read, say)
// is tried again after a second, then after twice as long each time, up to
// this: a controller back after an outage is served within about half a
// minute (the longest wait, the connect and the first listings).
constexpr auto kFirstConnectRetry = std::chrono::seconds(1);
constexpr auto kLastConnectRetry = std::chrono::seconds(16);
// A mailbox that could not be listed waits from this, doubling, up to that.
constexpr auto kFirstMailboxRetry = std::chrono::seconds(2);
constexpr auto kLastMailboxRetry = std::chrono::minutes(4);
// However often the mapping is signalled, it is read at most this often.
constexpr auto kReloadInterval = std::chrono::seconds(1);

using DROPWELL::kMappingNotListable;
using DROPWELL::kMappingNotWritable;
using DROPWELL::kMappingReconciled;
using DROPWELL::kMappingToReconcile;
using DROPWELL::kServerConnected;
using DROPWELL::kServerNeedsConnection;
using DROPWELL::kServerUnsupported;

// Failures of the connection itself, rather than of one mailbox: the server is
// connected again.
bool ConnectionFailure(int rc) {
    switch (rc) {
    case VELLORA_HOST_NOT_FOUND:
    case VELLORA_HOST_UNREACHABLE:
    case VELLORA_CONNECTION_FAILED:
    case VELLORA_PROTOCOL_ERROR:
    case VELLORA_INVALID_HANDLE:
    case VELLORA_TIMEOUT:
    case VELLORA_CANCELED:
        return true;
    default:
        return false;
    }
}

bool SameMappings(const std::vector<DROPWELL::stServerFolderMapDetails>& a,
                  const std::vector<DROPWELL::stServerFolderMapDetails>& b) {
    const auto sameServer = [](const DROPWELL::stServerFolderMapDetails& x,
                               const DROPWELL::stServerFolderMapDetails& y) {
        const auto sameMapping = [](const auto& m, const auto& n) {
            return m.first == n.first && m.second.MailboxName == n.second.MailboxName &&
                   m.second.Password == n.second.Password && m.second.Folder == n.second.Folder &&
                   m.second.Status == n.second.Status;
        };
        return x.NameIP == y.NameIP && x.DisplayName == y.DisplayName && x.Status == y.Status &&
               std::equal(x.MappedFolders.begin(), x.MappedFolders.end(), y.MappedFolders.begin(),
                          y.MappedFolders.end(), sameMapping);
    };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), sameServer);
}

long long Nanoseconds(const struct timespec& t) {
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

}  // namespace

bool ServerConnectionThread::FileStamp::operator==(const FileStamp& other) const {
    return device == other.device && inode == other.inode && size == other.size && modified == other.modified &&
           changed == other.changed;
}

ServerConnectionThread::FileStamp ServerConnectionThread::StampOf(const wxString& path) {
    FileStamp stamp;
    struct stat st;
    if (::lstat(path.fn_str(), &st) != 0) return stamp;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    stamp.modified = Nanoseconds(st.st_mtim);
    stamp.changed = Nanoseconds(st.st_ctim);
    return stamp;
}

ServerConnectionThread::ServerConnectionThread(DropwellImpl* core)
    : wxThread(wxTHREAD_JOINABLE), m_core(core), m_reloadLimit(kReloadInterval) {}

void ServerConnectionThread::DropwellModified() {
    // Not logged: a signal may come thousands of times a second; the reload
    // it leads to is. One already asked for wakes nobody again.
    std::lock_guard<std::mutex> lock(m_eventMutex);
    m_reloadLimit.Signalled();
    if (!m_bFolderMapDBInitilized) return;
    m_bFolderMapDBInitilized = false;
    m_eventCond.notify_all();
}

void ServerConnectionThread::ServerOrFolderDisconnected() {
    {
        std::lock_guard<std::mutex> lock(m_eventMutex);
        m_bUpdateJobs = true;
        m_eventCond.notify_all();
    }
    VEQLOG(Debug) << "m_bUpdateJobs = true";
}

void ServerConnectionThread::RetryAt(BackOff::Clock::time_point at) {
    ScheduleRound(at);
}

void ServerConnectionThread::ScheduleRound(std::chrono::steady_clock::time_point at) {
    std::lock_guard<std::mutex> lock(m_eventMutex);
    if (m_retryPending && m_retryAt <= at) return;
    m_retryPending = true;
    m_retryAt = at;
    m_eventCond.notify_all();
}

void ServerConnectionThread::RequestStop() {
    ServerConnectionPtr connecting;
    {
        std::lock_guard<std::mutex> lock(m_eventMutex);
        m_stop = true;
        m_eventCond.notify_all();
        connecting = m_connecting;
    }
    // Its calls (version, session, subscriptions) would wait for a controller
    // that does not answer up to the SDK's time-out.
    if (connecting) connecting->Abort();
}

bool ServerConnectionThread::SetConnecting(const ServerConnectionPtr& connection) {
    ServerConnectionPtr previous = connection;
    {
        std::lock_guard<std::mutex> lock(m_eventMutex);
        if (connection && m_stop) return false;
        std::swap(previous, m_connecting);
    }
    return true;
}

bool ServerConnectionThread::StopRequested() {
    std::lock_guard<std::mutex> lock(m_eventMutex);
    return m_stop;
}

ServerConnectionThread::Wake ServerConnectionThread::WaitForEvent() {
    std::unique_lock<std::mutex> lock(m_eventMutex);
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (m_retryPending && now >= m_retryAt) {
            m_retryPending = false;
            m_bUpdateJobs = true;
        }
        const bool reloadDue = !m_bFolderMapDBInitilized && now >= m_reloadLimit.NotBefore();
        if (m_stop || m_bUpdateJobs || reloadDue) break;
        // A reload asked for too soon after the last one waits for its time.
        std::optional<std::chrono::steady_clock::time_point> wake;
        if (m_retryPending) wake = m_retryAt;
        if (!m_bFolderMapDBInitilized) {
            wake = wake ? std::min(*wake, m_reloadLimit.NotBefore()) : m_reloadLimit.NotBefore();
        }
        if (wake) {
            m_eventCond.wait_until(lock, *wake);
        } else {
            m_eventCond.wait(lock);
        }
    }
    return m_stop ? Wake::Stop : Wake::Notice;
}

bool ServerConnectionThread::Pause(int milliseconds) {
    std::unique_lock<std::mutex> lock(m_eventMutex);
    return !m_eventCond.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_stop; });
}

int ServerConnectionThread::ReadServerVersion(const ServerConnectionPtr& connection, long& version) {
    return connection->Use([&](VelloraWrapper& w) { return w.ReadServerVersion(version); });
}

bool ServerConnectionThread::IsSupportedServer(const ServerConnectionPtr& connection, long version) {
    if (version > 9) return true;
    const std::string name = connection->Use([](VelloraWrapper& w) { return w.GetServerName(); });
    VEQLOG(Error) << "Server " << name << " with server version " << wxString::Format("%u", unsigned(version))
                  << " not supported";
    return false;
}

wxThread::ExitCode ServerConnectionThread::Entry() {
    VEQLOG(Debug) << "Start ServerConnectionThread";
    while (!StopRequested()) {
        bool reload = false, update = false;
        {
            std::lock_guard<std::mutex> lock(m_eventMutex);
            const auto now = std::chrono::steady_clock::now();
            reload = !m_bFolderMapDBInitilized && now >= m_reloadLimit.NotBefore();
            update = m_bUpdateJobs;
            if (reload) {
                m_bFolderMapDBInitilized = true;
                m_reloadLimit.Read(now);
            }
            // The notice is taken now; one that arrives during the round sets it again.
            m_bUpdateJobs = false;
        }
        if (reload) {
            // The read answers the signal there now. One more read follows a
            // second later: a signal made again at once after its removal may
            // leave the folder's names as they were, unseen by the read loop.
            FolderWatcher* watcher = FolderWatcher::GetInstance();
            const bool signalled = watcher->TakeSignalFile();
            if (UpdateFolderMapDB()) update = true;
            if (watcher->TakeSignalFile() || signalled) {
                std::lock_guard<std::mutex> lock(m_eventMutex);
                m_bFolderMapDBInitilized = false;
                m_reloadLimit.Signalled();
            }
        }
        if (!update) {
            if (WaitForEvent() == Wake::Stop) break;
            continue;
        }
        if (!UpdateJobs()) {
            std::lock_guard<std::mutex> lock(m_eventMutex);
            m_bUpdateJobs = true;
        }
        if (!Pause(kRoundPauseMs)) break;
    }
    VEQLOG(Debug) << "End ServerConnectionThread";
    return 0;
}

bool ServerConnectionThread::UpdateFolderMapDB() {
    SynchronizedReadWrite* store = SynchronizedReadWrite::GetInstance();
    std::vector<DROPWELL::stServerFolderMapDetails> fresh;
    MappingFileOwners owners;
    if (store->Read(fresh, &owners) != 0) return false;
    // A folder written with "//", "/./" or a trailing separator is its plain form.
    for (auto& server : fresh) {
        for (auto& [id, mapping] : server.MappedFolders) mapping.Folder = PlainPath(mapping.Folder);
    }
    m_knownMappings.Follow(fresh, owners);
    // Taken after the read, which waited for a save under way to end: a save
    // between the two shows as a change at the next read.
    const FileStamp stamp = StampOf(store->GetFilePath());
    const bool saved = !m_lastStamp || !(*m_lastStamp == stamp);
    const bool changed = !m_lastRead || !SameMappings(*m_lastRead, fresh);
    m_lastStamp = stamp;
    if (!saved && !changed) {
        if (!m_unchangedLogged) VEQLOG(Debug) << "The mapping was signalled but has not changed since it was read";
        m_unchangedLogged = true;
        return false;
    }
    m_lastRead = fresh;
    // The user saved the mapping: whatever waits after a failure is tried now.
    m_connectRetry.clear();
    m_mailboxRetry.clear();
    m_core->ResetBackOff(wxString());
    std::vector<ServerConnectionPtr> closing;
    {
        std::lock_guard<std::recursive_mutex> servers(m_core->m_serversLock);
        std::lock_guard<std::recursive_mutex> jobs(m_core->m_jobsLock);
        UpdateServerList(m_core->m_servers, fresh, closing);
        m_core->m_servers = fresh;
    }
    // A folder no longer mapped is logged afresh when it is mapped again.
    for (auto folder = m_unwritableFolders.begin(); folder != m_unwritableFolders.end();) {
        bool mapped = false;
        for (const auto& server : fresh) {
            for (const auto& [id, mapping] : server.MappedFolders) mapped = mapped || mapping.Folder == *folder;
        }
        folder = mapped ? std::next(folder) : m_unwritableFolders.erase(folder);
    }
    DropwellImpl::Release(closing);
    return true;
}

bool ServerConnectionThread::UpdateServerList(std::vector<DROPWELL::stServerFolderMapDetails>& current,
                                              std::vector<DROPWELL::stServerFolderMapDetails>& fresh,
                                              std::vector<ServerConnectionPtr>& closing) {
    DROPWELL::JobsDatabase& jobsDB = m_core->m_jobsDB;
    for (auto& server : fresh) {
        const DROPWELL::stServerFolderMapDetails* known = nullptr;
        for (const auto& c : current) {
            if (c.NameIP == server.NameIP) {
                known = &c;
                break;
            }
        }
        if (known) {
            VEQLOG(Debug) << "Dropwell modified for server - " << server.NameIP;
            // The live status stays; a server without a connection is tried
            // again, but for one whose version is not supported: that one
            // waits until it leaves the mapping.
            if (known->Status == kServerUnsupported || m_core->FindConnection(server.NameIP)) {
                server.Status = known->Status;
            } else {
                server.Status = kServerNeedsConnection;
            }
            UpdateMailboxes(&known->MappedFolders, server.MappedFolders, jobsDB[server.NameIP]);
        } else {
            VEQLOG(Debug) << "New server added to dropwell - " << server.NameIP;
            jobsDB[server.NameIP].clear();
            server.Status = kServerNeedsConnection;
            UpdateMailboxes(nullptr, server.MappedFolders, jobsDB[server.NameIP]);
        }
    }
    for (const auto& server : current) {
        bool kept = false;
        for (const auto& f : fresh) kept = kept || f.NameIP == server.NameIP;
        if (!kept) m_connectRetry.erase(server.NameIP);
        if (kept || !jobsDB.count(server.NameIP)) continue;
        for (const auto& [id, mapping] : server.MappedFolders) RemoveWatchEntry(mapping.Folder);
        jobsDB.erase(server.NameIP);
        std::lock_guard<std::recursive_mutex> lock(m_core->m_connectionsLock);
        const auto connection = m_core->m_connections.find(server.NameIP);
        if (connection != m_core->m_connections.end()) {
            VEQLOG(Debug) << " Removed server " << server.NameIP;
            closing.push_back(std::move(connection->second));
            m_core->m_connections.erase(connection);
        }
    }
    return true;
}

void ServerConnectionThread::UpdateMailboxes(const Mappings* current, Mappings& fresh, DROPWELL::MailboxJobs& jobs) {
    for (auto& [id, mapping] : fresh) {
        const auto known = current ? current->find(id) : Mappings::const_iterator();
        if (current && known != current->end()) {
            if (known->second.Folder != mapping.Folder) {
                RemoveWatchEntry(known->second.Folder);
                // The old folder's files are not the new folder's: forget them.
                jobs[id].clear();
                mapping.Status = kMappingToReconcile;
                VEQLOG(Debug) << " Folder mapping modified - " << id << " " << mapping.Folder;
            } else {
                mapping.Status = known->second.Status;
            }
        } else {
            VEQLOG(Debug) << " New folder mapping - " << id << " " << mapping.Folder;
            jobs[id].clear();
            mapping.Status = kMappingToReconcile;
            if (DropwellImpl::FolderServed(mapping.Folder)) {
                VEQHelper::ChangeFolderIcon(mapping.Folder, false);
            } else {
                VEQLOG(Debug) << "Dir not writable - " << mapping.Folder;
            }
        }
    }
    if (!current) return;
    for (const auto& [id, mapping] : *current) {
        if (fresh.count(id)) continue;
        RemoveWatchEntry(mapping.Folder);
        jobs.erase(id);
    }
}

void ServerConnectionThread::RemoveWatchEntry(const wxString& folder) {
    int users = 0;
    for (const auto& server : m_core->m_servers) {
        for (const auto& [id, mapping] : server.MappedFolders) {
            if (mapping.Folder.IsSameAs(folder, false)) ++users;
        }
    }
    if (users < 2) FolderWatcher::GetInstance()->RemoveEntry(folder);
}

bool ServerConnectionThread::UpdateJobs() {
    // The round works on a copy, so that no core lock is held while a server is
    // called; statuses go back only where nobody else changed them meanwhile.
    std::vector<DROPWELL::stServerFolderMapDetails> before;
    std::set<std::pair<wxString, wxString>> retry;
    {
        std::lock_guard<std::recursive_mutex> lock(m_core->m_serversLock);
        before = m_core->m_servers;
        retry.swap(m_core->m_retryMappings);
    }
    std::vector<DROPWELL::stServerFolderMapDetails> after = before;
    for (auto& server : after) {
        for (auto& [id, mapping] : server.MappedFolders) {
            if (retry.count({server.NameIP, id}) && mapping.Status == kMappingReconciled) {
                mapping.Status = kMappingToReconcile;
            }
        }
    }
    std::vector<ServerConnectionPtr> closing;
    bool result = true;
    for (auto& server : after) {
        if (StopRequested()) return result;
        const ServerConnectionPtr known = m_core->FindConnection(server.NameIP);
        if (known && known->IsLost()) {
            // Events may have been missed while the server was away.
            for (auto& [id, mapping] : server.MappedFolders) {
                if (mapping.Status == kMappingReconciled) mapping.Status = kMappingToReconcile;
            }
        }
        if (server.Status != kServerUnsupported && (!known || known->IsLost())) {
            server.Status = kServerNeedsConnection;
        }
        int rc = 0;
        if (server.Status == kServerNeedsConnection) {
            const auto retry = m_connectRetry.find(server.NameIP);
            if (retry != m_connectRetry.end() && retry->second.Waiting(std::chrono::steady_clock::now())) {
                ScheduleRound(retry->second.Until());
                continue;
            }
            rc = ConnectServer(server, closing);
            if (rc != 0 && !StopRequested()) ConnectFailed(server.NameIP);
        }
        DropwellImpl::Release(closing);
        bool folderTrouble = false;
        if (rc == 0 && server.Status != kServerUnsupported) rc = ReconcileServer(server, folderTrouble);
        if (result) result = !folderTrouble && rc == 0;
        if (server.Status != kServerUnsupported) server.Status = rc == 0 ? kServerConnected : kServerNeedsConnection;
    }
    std::lock_guard<std::recursive_mutex> lock(m_core->m_serversLock);
    for (size_t i = 0; i < after.size(); ++i) {
        for (auto& live : m_core->m_servers) {
            if (live.NameIP != before[i].NameIP) continue;
            if (live.Status == before[i].Status) live.Status = after[i].Status;
            for (auto& [id, mapping] : live.MappedFolders) {
                const auto was = before[i].MappedFolders.find(id);
                const auto now = after[i].MappedFolders.find(id);
                if (was == before[i].MappedFolders.end() || now == after[i].MappedFolders.end()) continue;
                if (mapping.Status == was->second.Status) mapping.Status = now->second.Status;
            }
        }
    }
    return result;
}

int ServerConnectionThread::ConnectServer(DROPWELL::stServerFolderMapDetails& server,
                                          std::vector<ServerConnectionPtr>& closing) {
    const wxString& name = server.NameIP;
    auto connection = std::make_shared<ServerConnection>(std::unique_ptr<VelloraWrapper>(VelloraWrapper::New()));
    const std::string address(name.mb_str());
    if (!SetConnecting(connection)) {
        closing.push_back(std::move(connection));
        return VELLORA_CANCELED;
    }
    int rc = connection->Connect(address);
    if (rc != 0) {
        VEQLOG(Trace) << "Failed to connect to server " << name;
        SetConnecting(nullptr);
        closing.push_back(std::move(connection));
        return rc;
    }
    rc = SetUpConnection(server, connection, closing);
    SetConnecting(nullptr);
    return rc;
}

int ServerConnectionThread::SetUpConnection(DROPWELL::stServerFolderMapDetails& server,
                                            const ServerConnectionPtr& connection,
                                            std::vector<ServerConnectionPtr>& closing) {
    const wxString& name = server.NameIP;
    // A version read that fails is no verdict: the server is tried again, each
    // time a while later. A version that was read but is no number, or too
    // old, makes the server unsupported until it leaves the mapping.
    long version = 0;
    int rc = ReadServerVersion(connection, version);
    if (rc != 0) {
        ConnectFailed(name);
        const auto wait = m_connectRetry.at(name).Until() - std::chrono::steady_clock::now();
        VEQLOG(Error) << "Unable to read the server version of " << name << ", Vellora error code - " << rc
                      << "; trying again in " << std::chrono::ceil<std::chrono::seconds>(wait).count() << " s";
        closing.push_back(connection);
        return rc;
    }
    if (!IsSupportedServer(connection, version)) {
        VEQLOG(Error) << "unsupported server" << name;
        server.Status = kServerUnsupported;
        closing.push_back(connection);
        return 0;
    }
    rc = connection->Use([](VelloraWrapper& w) { return w.SCAN_openSession(); });
    if (rc != 0) {
        VEQLOG(Error) << "Failed to open scan session for  " << name;
        closing.push_back(connection);
        return rc;
    }
    {
        // In the map before the subscription, so that its first events find it.
        std::lock_guard<std::recursive_mutex> lock(m_core->m_connectionsLock);
        ServerConnectionPtr& slot = m_core->m_connections[name];
        if (slot) closing.push_back(std::move(slot));
        slot = connection;
    }
    if (connection->Use([](VelloraWrapper& w) { return w.SCAN_getEventsEx(&DropwellImpl::ScanEventExCallbackFunction); }) != 0) {
        VEQLOG(Error) << "Failed to subscribe for scan events for server " << name;
    }
    rc = m_core->MonitorServer(name, connection);
    if (rc != 0) VEQLOG(Error) << "Failed to initialize monitor server for server " << name;
    if (rc == 0) {
        m_connectRetry.erase(name);
        m_core->ConnectionMade(name);
    }
    return rc;
}

void ServerConnectionThread::ConnectFailed(const wxString& nameIP) {
    auto retry = m_connectRetry.try_emplace(nameIP, kFirstConnectRetry, kLastConnectRetry).first;
    retry->second.Failed(std::chrono::steady_clock::now());
    ScheduleRound(retry->second.Until());
}

int ServerConnectionThread::ReconcileServer(DROPWELL::stServerFolderMapDetails& server, bool& folderTrouble) {
    const ServerConnectionPtr connection = m_core->FindConnection(server.NameIP);
    if (!connection) return 0;
    // The first failed listing is the round's result: a later mailbox that
    // succeeds must not hide it, or the failed one would wait for no round.
    int result = 0;
    for (auto& [id, mapping] : server.MappedFolders) {
        if (mapping.Status == kMappingReconciled) continue;
        if (MailboxWaits(server.NameIP, id)) {
            mapping.Status = kMappingNotListable;
            continue;
        }
        if (FolderOwner::OtherUsersFolder(mapping.Folder) || !FolderWritable(mapping.Folder)) {
            mapping.Status = kMappingNotWritable;
            folderTrouble = true;
            continue;
        }
        FolderWatcher::GetInstance()->AddEntry(mapping.Folder);
        DROPWELL::JobMap fetched;
        // A server whose version cannot be read gives no list: the mailbox waits
        // for a later round instead of taking an empty list for the truth.
        // That is the server's failure: it is connected again (after its own wait).
        long version = 0;
        int rc = ReadServerVersion(connection, version);
        if (rc == 0 && !IsSupportedServer(connection, version)) rc = -1;
        if (rc != 0) {
            VEQLOG(Error) << "Unable to list the jobs of mailbox " << id << " into folder " << mapping.Folder
                          << " from server " << server.NameIP << " as its version cannot be read";
            if (result == 0) result = rc;
            continue;
        }
        // What is placed or reported deleted from now on is newer than the listing.
        const DropwellImpl::ListingMarks marks = m_core->ListingBegins();
        rc = m_core->GetAllJobDetailsFromServer(connection, id, mapping.Password, fetched);
        if (rc != 0) {
            // The mailbox waits either way; a failed connection is connected again too.
            MailboxNotListed(server.NameIP, id, mapping, rc);
            if (result == 0 && ConnectionFailure(rc)) result = rc;
            continue;
        }
        MailboxListed(server.NameIP, id);
        ReconcileMailbox(server.NameIP, id, mapping, fetched, marks);
    }
    return result;
}

bool ServerConnectionThread::MailboxWaits(const wxString& nameIP, const wxString& mailboxId) {
    const auto retry = m_mailboxRetry.find({nameIP, mailboxId});
    if (retry == m_mailboxRetry.end() || !retry->second.wait.Waiting(std::chrono::steady_clock::now())) return false;
    ScheduleRound(retry->second.wait.Until());
    return true;
}

void ServerConnectionThread::MailboxNotListed(const wxString& nameIP, const wxString& mailboxId,
                                              DROPWELL::stFolderMapDetails& mapping, int rc) {
    auto [retry, first] = m_mailboxRetry.try_emplace({nameIP, mailboxId},
                                                     MailboxRetry{{kFirstMailboxRetry, kLastMailboxRetry}, rc});
    const auto wait = retry->second.wait.Failed(std::chrono::steady_clock::now());
    if (first || retry->second.error != rc) {
        // Logged when it begins and when its cause changes, with the server: two may have the mailbox.
        VEQLOG(Error) << "Unable to list the jobs of mailbox " << mailboxId << " into folder " << mapping.Folder
                      << " from server " << nameIP << ", Vellora error code - " << rc << "; tried again in "
                      << std::chrono::duration_cast<std::chrono::seconds>(wait).count()
                      << " s, then less often until the mapping is saved again";
        VEQHelper::ChangeFolderIcon(mapping.Folder, true);
    }
    retry->second.error = rc;
    mapping.Status = kMappingNotListable;
    ScheduleRound(retry->second.wait.Until());
}

void ServerConnectionThread::MailboxListed(const wxString& nameIP, const wxString& mailboxId) {
    if (m_mailboxRetry.erase({nameIP, mailboxId})) {
        VEQLOG(Debug) << "The jobs of mailbox " << mailboxId << " from server " << nameIP << " can be listed again";
    }
}

bool ServerConnectionThread::FolderWritable(const wxString& folder) {
    if (VEQHelper::IsDirWritable(folder, false)) {
        if (m_unwritableFolders.erase(folder)) VEQLOG(Debug) << "Folder " << folder << " is writable again";
        return true;
    }
    const int error = errno;
    if (m_unwritableFolders.insert(folder).second) {
        VEQLOG(Debug) << "Folder " << folder << " is not accessible: " << std::strerror(error);
    }
    return false;
}

void ServerConnectionThread::ReconcileMailbox(const wxString& nameIP, const wxString& mailboxId,
                                              DROPWELL::stFolderMapDetails& mapping, const DROPWELL::JobMap& fetched,
                                              const DropwellImpl::ListingMarks& marks) {
    m_core->ReconcileMailbox(nameIP, mailboxId, mapping, fetched, marks);
}
