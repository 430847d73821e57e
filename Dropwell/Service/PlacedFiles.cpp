#include "PlacedFiles.h"

#include "Logger.h"
#include "PrivateRecord.h"
#include "WholeFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace {

// Version 1 lines name no job; version 2 lines add the job before the path.
const char kHeaderV1[] = "VEQPlacedFiles 1";
const char kHeader[] = "VEQPlacedFiles 2";

// The path is the last field of its line: "%", CR and LF are escaped in it; a
// text field before it also has its blanks escaped.
std::string Escape(const std::string& text, bool blanks) {
    std::string out;
    for (char c : text) {
        if (c == '%' || c == '\n' || c == '\r' || (blanks && c == ' ')) {
            static const char hex[] = "0123456789ABCDEF";
            out += '%';
            out += hex[(static_cast<unsigned char>(c) >> 4) & 0xF];
            out += hex[static_cast<unsigned char>(c) & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool Unescape(const std::string& text, std::string& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return false;
        const int high = HexDigit(text[i + 1]), low = HexDigit(text[i + 2]);
        if (high < 0 || low < 0) return false;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out.find('\0') == std::string::npos;
}

// The next field, ending at a blank; false when there is none.
bool ReadField(const std::string& line, size_t& at, std::string& field) {
    const size_t end = line.find(' ', at);
    if (end == std::string::npos) return false;
    field = line.substr(at, end - at);
    at = end + 1;
    return true;
}

// One unsigned decimal field.
bool ReadNumber(const std::string& line, size_t& at, std::uint64_t& value) {
    std::string field;
    if (!ReadField(line, at, field) || field.empty() || field.size() > 20) return false;
    value = 0;
    for (char c : field) {
        if (c < '0' || c > '9') return false;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / 10) return false;
        value = value * 10 + digit;
    }
    return true;
}

// One decimal field within [low, high], "-" allowed before it.
bool ReadSigned(const std::string& line, size_t& at, std::int64_t low, std::int64_t high, std::int64_t& value) {
    const bool negative = at < line.size() && line[at] == '-';
    if (negative) ++at;
    std::uint64_t magnitude = 0;
    if (!ReadNumber(line, at, magnitude) || magnitude > static_cast<std::uint64_t>(INT64_MAX)) return false;
    value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    return value >= low && value <= high;
}

// One text field: "=" and the escaped text.
bool ReadText(const std::string& line, size_t& at, wxString& text) {
    std::string field, raw;
    if (!ReadField(line, at, field) || field.empty() || field[0] != '=' || !Unescape(field.substr(1), raw)) {
        return false;
    }
    text = wxString::FromUTF8(raw.data(), raw.size());
    return text.empty() == raw.empty();
}

std::string Utf8(const wxString& text) {
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return std::string(utf8.data(), utf8.length());
}

bool ReadJob(const std::string& line, size_t& at, PlacedJob& job) {
    std::int64_t id = 0, pages = 0;
    if (!ReadSigned(line, at, INT32_MIN, INT32_MAX, id) || !ReadSigned(line, at, -1, INT64_MAX, job.size) ||
        !ReadSigned(line, at, 0, INT32_MAX, pages) || !ReadSigned(line, at, -1, INT64_MAX, job.finishTime) ||
        !ReadText(line, at, job.server) || !ReadText(line, at, job.mailbox)) {
        return false;
    }
    job.jobId = static_cast<int>(id);
    job.pages = static_cast<int>(pages);
    return true;
}

bool ParseLine(const std::string& line, bool withJob, wxString& path, PlacedFiles::Entry& entry) {
    if (line.size() < 2 || (line[0] != 'f' && line[0] != 'd') || line[1] != ' ') return false;
    FileIdentity& id = entry.identity;
    id.folder = line[0] == 'd';
    size_t at = 2;
    std::uint64_t mtime = 0;
    if (!ReadNumber(line, at, id.device) || !ReadNumber(line, at, id.inode) || !ReadNumber(line, at, id.size) ||
        !ReadNumber(line, at, mtime) || mtime > static_cast<std::uint64_t>(INT64_MAX)) {
        return false;
    }
    id.mtimeNs = static_cast<std::int64_t>(mtime);
    if (withJob && !ReadJob(line, at, entry.job)) return false;
    std::string raw;
    if (!Unescape(line.substr(at), raw) || raw.empty() || raw[0] != '/') return false;
    path = wxString::FromUTF8(raw.data(), raw.size());
    return !path.empty();
}

// Whether path lies directly in folder or in a folder directly inside it.
bool IsWithin(const wxString& path, const wxString& folder) {
    if (!path.StartsWith(folder + "/")) return false;
    const wxString rest = path.Mid(folder.length() + 1);
    return !rest.empty() && rest.Freq('/') <= 1;
}

}  // namespace

PlacedFiles::PlacedFiles(const wxString& recordPath) : m_recordPath(recordPath) {}

PlacedFiles::~PlacedFiles() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stopping = true;
    }
    m_changed.notify_all();
    if (m_writer.joinable()) m_writer.join();
    Flush();
}

void PlacedFiles::Flush() {
    std::unique_lock<std::mutex> lock(m_lock);
    WriteIfChanged(lock);
    // A write the record's thread has under way ends first.
    m_changed.wait(lock, [this] { return m_doneVersion >= m_version; });
}

std::string PlacedFiles::Format(const std::map<wxString, Entry>& entries) {
    std::string text = std::string(kHeader) + "\n";
    for (const auto& [path, entry] : entries) {
        const FileIdentity& id = entry.identity;
        const PlacedJob& job = entry.job;
        text += id.folder ? "d " : "f ";
        text += std::to_string(id.device) + " " + std::to_string(id.inode) + " " + std::to_string(id.size) + " " +
                std::to_string(id.mtimeNs) + " ";
        text += std::to_string(job.jobId) + " " + std::to_string(job.size) + " " + std::to_string(job.pages) + " " +
                std::to_string(job.finishTime) + " ";
        text += "=" + Escape(Utf8(job.server), true) + " =" + Escape(Utf8(job.mailbox), true) + " ";
        text += Escape(Utf8(path), false) + "\n";
    }
    return text;
}

std::map<wxString, PlacedFiles::Entry> PlacedFiles::Parse(const std::string& text) {
    std::map<wxString, Entry> entries;
    size_t at = text.find('\n');
    if (at == std::string::npos) return entries;
    const std::string header = text.substr(0, at);
    if (header != kHeader && header != kHeaderV1) return entries;
    const bool withJob = header == kHeader;
    ++at;
    while (at < text.size() && entries.size() < kMaxEntries) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) break;  // a cut last line is no entry
        if (end - at <= kMaxLineBytes) {
            wxString path;
            Entry entry;
            if (ParseLine(text.substr(at, end - at), withJob, path, entry)) entries[path] = entry;
        }
        at = end + 1;
    }
    return entries;
}

void PlacedFiles::Load(const wxString& formerPath) {
    if (m_recordPath.empty()) return;
    std::string text;
    wxString read = m_recordPath;
    bool ok = ReadPrivateRecord(read, text, kMaxRecordBytes);
    if (!ok && errno == ENOENT && !formerPath.empty()) {
        read = formerPath;
        ok = ReadPrivateRecord(read, text, kMaxRecordBytes);
    }
    if (!ok) {
        if (errno != ENOENT) VEQLOG(Error) << "Unable to read the record of placed files " << read;
        return;
    }
    std::lock_guard<std::mutex> lock(m_lock);
    m_entries = Parse(text);
    IndexLocked();
}

void PlacedFiles::IndexLocked() {
    m_byJob.clear();
    for (const auto& [path, entry] : m_entries) {
        if (entry.job.Known()) m_byJob[KeyOf(entry.job)].push_back(&path);
    }
}

void PlacedFiles::PutLocked(const wxString& path, const Entry& entry) {
    EraseLocked(path);
    const auto put = m_entries.emplace(path, entry).first;
    if (entry.job.Known()) m_byJob[KeyOf(entry.job)].push_back(&put->first);
}

bool PlacedFiles::EraseLocked(const wxString& path) {
    const auto entry = m_entries.find(path);
    if (entry == m_entries.end()) return false;
    if (entry->second.job.Known()) {
        const auto paths = m_byJob.find(KeyOf(entry->second.job));
        if (paths != m_byJob.end()) {
            auto& own = paths->second;
            own.erase(std::remove(own.begin(), own.end(), &entry->first), own.end());
            if (own.empty()) m_byJob.erase(paths);
        }
    }
    m_entries.erase(entry);
    return true;
}

std::vector<wxString> PlacedFiles::PathsOfJobLocked(const PlacedJob& job) const {
    std::vector<wxString> paths;
    if (!job.Known()) return paths;
    const auto own = m_byJob.find(KeyOf(job));
    if (own == m_byJob.end()) return paths;
    for (const wxString* path : own->second) paths.push_back(*path);
    return paths;
}

void PlacedFiles::Note(const wxString& path, const PlacedJob& job) {
    // No file has inode 0: an identity that nothing on disk matches.
    const FileIdentity id = EntryIdentity(path).value_or(FileIdentity{});
    std::lock_guard<std::mutex> lock(m_lock);
    for (const wxString& own : PathsOfJobLocked(job)) {
        if (!m_entries.at(own).job.SameScan(job)) EraseLocked(own);
    }
    if (m_entries.size() < kMaxEntries || m_entries.count(path)) {
        PutLocked(path, Entry{id, job, std::nullopt, FileIdentity{}, std::nullopt, ++m_placements});
    }
    SaveLocked();
}

void PlacedFiles::Forget(const wxString& path) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (EraseLocked(path)) SaveLocked();
}

void PlacedFiles::ForgetJob(const PlacedJob& job) {
    std::lock_guard<std::mutex> lock(m_lock);
    const std::vector<wxString> own = PathsOfJobLocked(job);
    for (const wxString& path : own) EraseLocked(path);
    if (!own.empty()) SaveLocked();
}

std::optional<PlacedJob> PlacedFiles::JobOf(const wxString& path) const {
    std::lock_guard<std::mutex> lock(m_lock);
    const auto entry = m_entries.find(path);
    if (entry == m_entries.end() || !entry->second.job.Known()) return std::nullopt;
    return entry->second.job;
}

bool PlacedFiles::IsPlacedFor(const wxString& path, const PlacedJob& job) const {
    const std::optional<PlacedJob> placedFor = JobOf(path);
    return placedFor && placedFor->SameScan(job) && Check(path) == Owner::Placed;
}

PlacedFiles::Owner PlacedFiles::Check(const wxString& path) const {
    FileIdentity placed;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        const auto entry = m_entries.find(path);
        if (entry == m_entries.end()) return Owner::Unknown;
        placed = entry->second.identity;
    }
    const std::optional<FileIdentity> now = EntryIdentity(path);
    if (!now) return Owner::Gone;
    return placed.Matches(*now) ? Owner::Placed : Owner::Changed;
}

void PlacedFiles::ForgetStaleIn(const wxString& folder) {
    using SeenAt = std::optional<std::chrono::steady_clock::time_point>;
    std::vector<std::pair<wxString, SeenAt>> stale;
    {
        // Only the paths under folder, which lie together in path order.
        const wxString inside = folder + "/";
        std::lock_guard<std::mutex> lock(m_lock);
        for (auto entry = m_entries.lower_bound(inside); entry != m_entries.end() && entry->first.StartsWith(inside);
             ++entry) {
            if (IsWithin(entry->first, folder)) stale.emplace_back(entry->first, entry->second.deletionSeen);
        }
    }
    struct NotPlaced {
        wxString path;
        Owner owner;
        SeenAt seen;
    };
    std::vector<NotPlaced> notPlaced;
    for (const auto& [path, seen] : stale) {
        const Owner owner = Check(path);
        if (owner != Owner::Placed && !DeletionPending(path)) notPlaced.push_back({path, owner, seen});
    }
    if (notPlaced.empty()) return;
    const auto now = std::chrono::steady_clock::now();
    bool changed = false;
    std::lock_guard<std::mutex> lock(m_lock);
    for (const NotPlaced& found : notPlaced) {
        const auto entry = m_entries.find(found.path);
        // A deletion seen since the check keeps its entry for its decision.
        if (entry == m_entries.end() || entry->second.deletionSeen != found.seen) continue;
        if (found.owner == Owner::Gone) {
            SeenAt& since = entry->second.goneSince;
            if (!since) since = now;
            if (now - *since < DeletionRule::kGoneNoticeWait) continue;
        }
        EraseLocked(found.path);
        changed = true;
    }
    if (changed) SaveLocked();
}

void PlacedFiles::DeletionSeen(const wxString& path, const FileIdentity& folder,
                               std::chrono::steady_clock::time_point at) {
    std::lock_guard<std::mutex> lock(m_lock);
    const auto entry = m_entries.find(path);
    if (entry == m_entries.end()) return;
    entry->second.deletionSeen = at;
    entry->second.deletedFrom = folder;
    // The watcher told of it: once decided, nothing more is waited for.
    entry->second.goneSince = std::chrono::steady_clock::time_point{};
}

void PlacedFiles::DeletionQueued(const wxString& path) {
    std::lock_guard<std::mutex> lock(m_lock);
    const auto entry = m_entries.find(path);
    if (entry != m_entries.end() && entry->second.deletionSeen) entry->second.deletionQueued = true;
}

bool PlacedFiles::DeletionQueuedFor(const wxString& path) const {
    std::lock_guard<std::mutex> lock(m_lock);
    const auto entry = m_entries.find(path);
    if (entry != m_entries.end() && entry->second.deletionQueued) return true;
    const wxString inside = path + "/";
    for (auto below = m_entries.lower_bound(inside); below != m_entries.end() && below->first.StartsWith(inside);
         ++below) {
        if (below->second.deletionQueued) return true;
    }
    return false;
}

void PlacedFiles::DeletionDecided(const wxString& path) {
    std::lock_guard<std::mutex> lock(m_lock);
    const auto entry = m_entries.find(path);
    if (entry == m_entries.end()) return;
    entry->second.deletionSeen.reset();
    entry->second.deletionQueued = false;
}

bool PlacedFiles::DeletionPending(const wxString& path) const {
    // The recorded paths at path or inside it whose deletion waits, with their folder.
    std::vector<std::pair<wxString, FileIdentity>> waiting;
    bool justGone = false;
    {
        const auto now = std::chrono::steady_clock::now();
        const auto note = [&](const std::pair<const wxString, Entry>& entry) {
            const Entry& e = entry.second;
            if (e.deletionSeen && (e.deletionQueued || now - *e.deletionSeen < DeletionRule::kDeletionPendingAtMost)) {
                waiting.emplace_back(entry.first.BeforeLast('/'), e.deletedFrom);
            } else if (e.goneSince && now - *e.goneSince < DeletionRule::kGoneNoticeWait) {
                justGone = true;
            }
        };
        std::lock_guard<std::mutex> lock(m_lock);
        const auto entry = m_entries.find(path);
        if (entry != m_entries.end()) note(*entry);
        const wxString inside = path + "/";
        for (auto below = m_entries.lower_bound(inside); below != m_entries.end() && below->first.StartsWith(inside);
             ++below) {
            note(*below);
        }
    }
    if (justGone) return true;
    for (const auto& [folder, seen] : waiting) {
        const std::optional<FileIdentity> now = FolderIdentity(folder);
        if (now && now->Matches(seen)) return true;
    }
    return false;
}

std::uint64_t PlacedFiles::PlacementMark() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_placements;
}

std::vector<PlacedFiles::GoneJobEntry> PlacedFiles::EntriesOfJobsGone(const wxString& folder, const wxString& server,
                                                                      const wxString& mailbox,
                                                                      const std::set<int>& listed,
                                                                      std::uint64_t mark) const {
    std::vector<GoneJobEntry> gone;
    const wxString inside = folder + "/";
    std::lock_guard<std::mutex> lock(m_lock);
    for (auto entry = m_entries.lower_bound(inside); entry != m_entries.end() && entry->first.StartsWith(inside);
         ++entry) {
        const Entry& e = entry->second;
        // Page files go with their page folder.
        if (entry->first.find('/', inside.length()) != wxString::npos) continue;
        if (!e.job.Known() || e.job.server != server || e.job.mailbox != mailbox) continue;
        if (listed.count(e.job.jobId) || e.placement > mark) continue;
        gone.push_back({entry->first, e.job, e.identity.folder});
    }
    return gone;
}

std::vector<wxString> PlacedFiles::PagesOf(const wxString& pageFolder, const PlacedJob& job) const {
    std::vector<wxString> pages;
    std::lock_guard<std::mutex> lock(m_lock);
    for (const wxString& path : PathsOfJobLocked(job)) {
        if (path.BeforeLast('/') == pageFolder && m_entries.at(path).job.SameScan(job)) pages.push_back(path);
    }
    std::sort(pages.begin(), pages.end());
    return pages;
}

bool PlacedFiles::PlacedSince(const PlacedJob& job, std::uint64_t mark) const {
    std::lock_guard<std::mutex> lock(m_lock);
    for (const wxString& path : PathsOfJobLocked(job)) {
        if (m_entries.at(path).placement > mark) return true;
    }
    return false;
}

void PlacedFiles::SaveLocked() {
    if (m_recordPath.empty()) return;
    // The writer is woken when the record turns dirty only: further changes
    // before its write are in that write anyway (a sync changes it with every file).
    if (m_dirty) return;
    m_dirty = true;
    if (!m_writer.joinable() && !m_stopping) m_writer = std::thread(&PlacedFiles::RunWriter, this);
    m_changed.notify_all();
}

void PlacedFiles::RunWriter() {
    std::unique_lock<std::mutex> lock(m_lock);
    while (!m_stopping) {
        m_changed.wait(lock, [this] { return m_dirty || m_stopping; });
        if (m_stopping) break;
        WriteIfChanged(lock);
        // Changes meanwhile wait for the next turn (or the stop's flush).
        m_changed.wait_for(lock, kWriteInterval, [this] { return m_stopping; });
    }
}

void PlacedFiles::WriteIfChanged(std::unique_lock<std::mutex>& lock) {
    if (!m_dirty || m_recordPath.empty()) return;
    const std::string text = Format(m_entries);
    const std::uint64_t version = ++m_version;
    m_dirty = false;
    lock.unlock();
    {
        // The entries are let go during the write; a text older than the one
        // written already is not written over it.
        std::lock_guard<std::mutex> write(m_writeLock);
        if (version > m_writtenVersion) {
            m_writtenVersion = version;
            const int rc = WriteFileWhole(std::string(m_recordPath.fn_str()), text.data(), text.size(), 0600);
            if (rc != 0) {
                VEQLOG(Error) << "Unable to write the record of placed files " << m_recordPath << " (error " << rc
                              << ")";
            }
        }
    }
    lock.lock();
    m_doneVersion = std::max(m_doneVersion, version);
    m_changed.notify_all();
}
