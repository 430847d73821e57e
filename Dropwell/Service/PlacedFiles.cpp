/*
 * Keeps a record of placed files and folders, each path mapped to its file identity and the job
 * (server, mailbox, id, size, pages, finish time) it came from. The record is saved as a
 * line-based text file. Entries share one counted Names row per server and mailbox pair, and
 * m_byJob lists each job's paths so that a job's files are found without a scan. Each change marks
 * the record dirty and wakes a writer thread, which writes it and then waits kWriteInterval before
 * its next turn; Flush and the destructor write whatever is left. Check compares a path's recorded
 * identity with the one on disk. The Deletion state follows deletions reported through
 * DeletionSeen until they are decided.
 */
#include "PlacedFiles.h"

#include "Logger.h"
#include "PrivateRecord.h"
#include "WholeFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstdlib>

namespace {

// Version 1 lines name no job; version 2 lines add the job before the path.
const char kHeaderV1[] = "VEQPlacedFiles 1";
// Load reads either header, but Format and WriteLocked write only this one, so a version 1 record
// is rewritten as version 2 on its first save.
const char kHeader[] = "VEQPlacedFiles 2";

// The path is the last field of its line: "%", CR and LF are escaped in it; a
// text field before it also has its blanks escaped.
void AppendEscaped(std::string& out, const std::string& text, bool blanks) {
    // Each escaped byte becomes '%' and two uppercase hex digits, so a blank in a server name
    // becomes %20 and '%' becomes %25; this lets ReadField split on blanks and Unescape undo the
    // escape.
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
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    // Only uppercase digits are read, matching what AppendEscaped writes; a field holding "%2a"
    // fails.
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
        // A '%' needs two characters after it; text ending in "%4" fails here.
        if (i + 2 >= text.size()) return false;
        const int high = HexDigit(text[i + 1]), low = HexDigit(text[i + 2]);
        if (high < 0 || low < 0) return false;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    // A field that decodes to a NUL byte is rejected as a whole.
    return out.find('\0') == std::string::npos;
}

// The next field, ending at a blank; false when there is none.
bool ReadField(const std::string& line, size_t& at, std::string& field) {
    // A field must end in a blank; the path, which is the last field, is taken by ParseLine
    // instead, so a line that lacks fields fails here.
    const size_t end = line.find(' ', at);
    if (end == std::string::npos) return false;
    field = line.substr(at, end - at);
    at = end + 1;
    return true;
}

// One unsigned decimal field.
bool ReadNumber(const std::string& line, size_t& at, std::uint64_t& value) {
    std::string field;
    // UINT64_MAX has 20 digits, so a longer field can never fit and fails before the loop.
    if (!ReadField(line, at, field) || field.empty() || field.size() > 20) return false;
    value = 0;
    for (char c : field) {
        if (c < '0' || c > '9') return false;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Checked before multiplying: value * 10 + digit fits only if value is at most (UINT64_MAX
        // - digit) / 10, so 18446744073709551616 fails on its last digit while
        // 18446744073709551615 passes.
        if (value > (UINT64_MAX - digit) / 10) return false;
        value = value * 10 + digit;
    }
    return true;
}

// One decimal field within [low, high], "-" allowed before it.
bool ReadSigned(const std::string& line, size_t& at, std::int64_t low, std::int64_t high, std::int64_t& value) {
    // The '-' sits inside the same field, before the digits, so ReadNumber reads what follows it.
    const bool negative = at < line.size() && line[at] == '-';
    if (negative) ++at;
    std::uint64_t magnitude = 0;
    // A magnitude above INT64_MAX fails before it is negated; "-1" gives -1, which is the lower
    // bound used for size and finish time.
    if (!ReadNumber(line, at, magnitude) || magnitude > static_cast<std::uint64_t>(INT64_MAX)) return false;
    value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    return value >= low && value <= high;
}

// One text field: "=" and the escaped text.
bool ReadText(const std::string& line, size_t& at, wxString& text) {
    std::string field, raw;
    // Text fields start with '=', so an empty name still makes a non-empty field: "=" alone reads
    // as empty text.
    if (!ReadField(line, at, field) || field.empty() || field[0] != '=' || !Unescape(field.substr(1), raw)) {
        return false;
    }
    text = wxString::FromUTF8(raw.data(), raw.size());
    // FromUTF8 gives an empty string for bytes that are not valid UTF-8, so a non-empty field that
    // comes back empty fails.
    return text.empty() == raw.empty();
}

std::string Utf8(const wxString& text) {
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return std::string(utf8.data(), utf8.length());
}

bool ReadJob(const std::string& line, size_t& at, PlacedJob& job) {
    std::int64_t id = 0, pages = 0;
    // The fields are read in the order AppendLine writes them after the identity. Job id and pages
    // must fit an int, and size and finish time may be -1.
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
    // A line starts with 'f' for a file or 'd' for a folder, then a blank.
    if (line.size() < 2 || (line[0] != 'f' && line[0] != 'd') || line[1] != ' ') return false;
    FileIdentity& id = entry.identity;
    id.folder = line[0] == 'd';
    size_t at = 2;
    std::uint64_t mtime = 0;
    // The modification time is read unsigned and must also fit an int64.
    if (!ReadNumber(line, at, id.device) || !ReadNumber(line, at, id.inode) || !ReadNumber(line, at, id.size) ||
        !ReadNumber(line, at, mtime) || mtime > static_cast<std::uint64_t>(INT64_MAX)) {
        return false;
    }
    id.mtimeNs = static_cast<std::int64_t>(mtime);
    // Version 1 lines carry no job fields, so their entry keeps a default-constructed job.
    if (withJob && !ReadJob(line, at, entry.job)) return false;
    std::string raw;
    // The rest of the line, blanks included, is the path, and it must be absolute.
    if (!Unescape(line.substr(at), raw) || raw.empty() || raw[0] != '/') return false;
    path = wxString::FromUTF8(raw.data(), raw.size());
    return !path.empty();
}

// Whether path lies directly in folder or in a folder directly inside it.
bool IsWithin(const std::string& path, const std::string& folder) {
    // With folder "/a", "/a/x" and "/a/x/y" are within it, while "/a/x/y/z" (two slashes after the
    // folder) and "/ab/x" (no slash after the prefix) are not.
    if (path.size() <= folder.size() + 1 || path.compare(0, folder.size(), folder) != 0 || path[folder.size()] != '/') {
        return false;
    }
    return std::count(path.begin() + folder.size() + 1, path.end(), '/') <= 1;
}

bool StartsWith(const std::string& text, const std::string& start) {
    return text.size() >= start.size() && text.compare(0, start.size(), start) == 0;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    // A path without a slash gives an empty folder, and so does "/x".
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

wxString Wide(const std::string& utf8) { return wxString::FromUTF8(utf8.data(), utf8.size()); }

// A decimal number and its blank.
template <typename Number>
void AppendNumber(std::string& out, Number value) {
    char digits[24];
    // 24 bytes hold any 64-bit number with its sign, which is at most 20 characters, so to_chars
    // has room for every value passed in.
    const auto end = std::to_chars(digits, digits + sizeof(digits), value).ptr;
    out.append(digits, static_cast<size_t>(end - digits));
    out += ' ';
}

// One line of the record; server and mailbox, like path, in UTF-8.
void AppendLine(std::string& out, const std::string& path, const FileIdentity& id, int jobId, std::int64_t size,
                int pages, std::int64_t finishTime, const std::string& server, const std::string& mailbox) {
    // The field order must match ParseLine and ReadJob: kind, device, inode, size, mtime, job id,
    // size, pages, finish time, =server, =mailbox, then the path.
    out += id.folder ? "d " : "f ";
    AppendNumber(out, id.device);
    AppendNumber(out, id.inode);
    AppendNumber(out, id.size);
    AppendNumber(out, id.mtimeNs);
    AppendNumber(out, jobId);
    AppendNumber(out, size);
    AppendNumber(out, pages);
    AppendNumber(out, finishTime);
    out += '=';
    // Names have their blanks escaped because each name ends at a blank; the path comes last and
    // keeps its blanks.
    AppendEscaped(out, server, true);
    out += " =";
    AppendEscaped(out, mailbox, true);
    out += ' ';
    AppendEscaped(out, path, false);
    out += '\n';
}

// Calls take(path, entry) for each good line of a record's text, at most
// PlacedFiles::kMaxEntries times.
template <typename Take>
void ParseEach(const std::string& text, Take take) {
    // A text with no first newline has no header and yields nothing, and so does a text with an
    // unknown header.
    size_t at = text.find('\n');
    if (at == std::string::npos) return;
    const std::string header = text.substr(0, at);
    if (header != kHeader && header != kHeaderV1) return;
    const bool withJob = header == kHeader;
    ++at;
    size_t taken = 0;
    // taken counts only the lines take accepted, so repeats that take refuses do not use up
    // kMaxEntries.
    while (at < text.size() && taken < PlacedFiles::kMaxEntries) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) break;  // a cut last line is no entry
        // An over-long line is skipped, and the rest of the record is still read.
        if (end - at <= PlacedFiles::kMaxLineBytes) {
            wxString path;
            PlacedFiles::Entry entry;
            if (ParseLine(text.substr(at, end - at), withJob, path, entry) && take(path, entry)) ++taken;
        }
        at = end + 1;
    }
}

}  // namespace

PlacedFiles::PlacedFiles(const wxString& recordPath) : m_recordPath(recordPath) {}

// m_stopping is set under the lock so the writer's wait sees it. The writer then ends its turn and
// is joined, and Flush writes any change left, on this thread.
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
    // WriteIfChanged raises m_version only when it writes; the wait after it also covers a write
    // the writer thread began earlier with a lower version.
    WriteIfChanged(lock);
    // A write the record's thread has under way ends first.
    m_changed.wait(lock, [this] { return m_doneVersion >= m_version; });
}

// Uses the same line format as WriteLocked, but builds the whole text as one string from a map of
// full entries.
std::string PlacedFiles::Format(const std::map<wxString, Entry>& entries) {
    std::string text = std::string(kHeader) + "\n";
    for (const auto& [path, entry] : entries) {
        const PlacedJob& job = entry.job;
        AppendLine(text, Utf8(path), entry.identity, job.jobId, job.size, job.pages, job.finishTime, Utf8(job.server),
                   Utf8(job.mailbox));
    }
    return text;
}

std::map<wxString, PlacedFiles::Entry> PlacedFiles::Parse(const std::string& text) {
    std::map<wxString, Entry> entries;
    // insert_or_assign keeps the last line for a repeated path, and only a newly inserted path
    // counts toward kMaxEntries.
    ParseEach(text, [&](const wxString& path, const Entry& entry) { return entries.insert_or_assign(path, entry).second; });
    return entries;
}

// The record at m_recordPath is read first, and formerPath is tried only when that record does not
// exist.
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
        // A record that does not exist is no error: nothing is loaded and nothing is logged.
        if (errno != ENOENT) VEQLOG(Error) << "Unable to read the record of placed files " << read;
        return;
    }
    std::lock_guard<std::mutex> lock(m_lock);
    // Loading replaces all entries, and m_names and m_byJob are cleared with them because entries
    // point into both.
    m_byJob.clear();
    m_entries.clear();
    m_names.clear();
    ParseEach(text, [&](const wxString& path, const Entry& entry) {
        const std::string key = Utf8(path);
        const bool added = !m_entries.count(key);
        // Placement 0 puts every loaded entry at or before any mark, so PlacedSince and
        // EntriesOfJobsGone treat it as old.
        PutLocked(key, entry.identity, entry.job, 0);
        return added;
    });
}

PlacedFiles::NameTable::iterator PlacedFiles::FindNamesLocked(const PlacedJob& job) {
    // A job that is not Known has no names row.
    if (!job.Known()) return m_names.end();
    return m_names.find(Names{Utf8(job.server), Utf8(job.mailbox)});
}

PlacedFiles::NameTable::const_iterator PlacedFiles::FindNamesLocked(const PlacedJob& job) const {
    if (!job.Known()) return m_names.end();
    return m_names.find(Names{Utf8(job.server), Utf8(job.mailbox)});
}

PlacedJob PlacedFiles::JobLocked(const Stored& stored) const {
    // An entry without a job gives a default PlacedJob.
    if (!KnownLocked(stored)) return PlacedJob{};
    return PlacedJob{Wide(stored.names->first.first), Wide(stored.names->first.second), stored.jobId, stored.size,
                     stored.pages, stored.finishTime};
}

bool PlacedFiles::SameScanLocked(const Stored& stored, const PlacedJob& job) const {
    // The stored names are those of job when its key found the entry.
    return stored.size == job.size && stored.pages == job.pages && stored.finishTime == job.finishTime;
}

void PlacedFiles::PutLocked(const std::string& path, const FileIdentity& identity, const PlacedJob& job,
                            std::uint64_t placement) {
    // Erasing first drops the old entry's names count and its m_byJob pointer, so a path put twice
    // is counted once.
    EraseLocked(path);
    Stored stored;
    stored.identity = identity;
    stored.names = m_names.end();
    if (job.Known()) {
        // emplace finds the row when the pair is already there; the row's count is the number of
        // entries that point at it.
        stored.names = m_names.emplace(Names{Utf8(job.server), Utf8(job.mailbox)}, 0).first;
        ++stored.names->second;
    }
    stored.jobId = job.jobId;
    stored.pages = job.pages;
    stored.size = job.size;
    stored.finishTime = job.finishTime;
    stored.placement = placement;
    const auto put = m_entries.emplace(path, std::move(stored)).first;
    // m_byJob keeps a pointer to the map's key string; std::map nodes do not move, so the pointer
    // stays valid until the entry is erased.
    if (KnownLocked(put->second)) m_byJob[KeyOf(put->second)].push_back(&put->first);
}

bool PlacedFiles::EraseLocked(const std::string& path) {
    const auto entry = m_entries.find(path);
    if (entry == m_entries.end()) return false;
    const Stored& stored = entry->second;
    if (KnownLocked(stored)) {
        const auto paths = m_byJob.find(KeyOf(stored));
        if (paths != m_byJob.end()) {
            auto& own = paths->second;
            // The pointer is removed while the entry still exists, because its address is what
            // identifies it.
            own.erase(std::remove(own.begin(), own.end(), &entry->first), own.end());
            if (own.empty()) m_byJob.erase(paths);
        }
        // The names row is erased along with its last entry.
        if (--stored.names->second == 0) m_names.erase(stored.names);
    }
    m_entries.erase(entry);
    return true;
}

std::vector<std::string> PlacedFiles::PathsOfJobLocked(const PlacedJob& job) const {
    std::vector<std::string> paths;
    const auto names = FindNamesLocked(job);
    if (names == m_names.end()) return paths;
    // The key pairs the address of the names row with the job id.
    const auto own = m_byJob.find(JobKey{&names->first, job.jobId});
    if (own == m_byJob.end()) return paths;
    // The paths are copied because callers erase entries while walking them.
    for (const std::string* path : own->second) paths.push_back(*path);
    return paths;
}

template <typename Visit>
void PlacedFiles::VisitAtAndInsideLocked(const std::string& path, Visit visit) const {
    const auto at = m_entries.find(path);
    if (at != m_entries.end()) visit(*at);
    // Appending '/' keeps siblings out: "/a/b" visits "/a/b/c" but not "/a/bc", and the paths
    // below it lie together in map order.
    const std::string inside = path + "/";
    for (auto below = m_entries.lower_bound(inside); below != m_entries.end() && StartsWith(below->first, inside);
         ++below) {
        visit(*below);
    }
}

void PlacedFiles::Note(const wxString& path, const PlacedJob& job) {
    // No file has inode 0: an identity that nothing on disk matches.
    const FileIdentity id = EntryIdentity(path).value_or(FileIdentity{});
    const std::string key = Utf8(path);
    std::lock_guard<std::mutex> lock(m_lock);
    // Paths recorded under the same job but from another scan, where size, pages or finish time
    // differ, are dropped before the new one is put.
    for (const std::string& own : PathsOfJobLocked(job)) {
        if (!SameScanLocked(m_entries.at(own), job)) EraseLocked(own);
    }
    // At kMaxEntries a new path is not recorded, but a path already there is still updated.
    if (m_entries.size() < kMaxEntries || m_entries.count(key)) PutLocked(key, id, job, ++m_placements);
    SaveLocked();
}

void PlacedFiles::Forget(const wxString& path) {
    std::lock_guard<std::mutex> lock(m_lock);
    // Saved only when something was erased.
    if (EraseLocked(Utf8(path))) SaveLocked();
}

void PlacedFiles::ForgetJob(const PlacedJob& job) {
    std::lock_guard<std::mutex> lock(m_lock);
    const std::vector<std::string> own = PathsOfJobLocked(job);
    for (const std::string& path : own) EraseLocked(path);
    if (!own.empty()) SaveLocked();
}

std::optional<PlacedJob> PlacedFiles::JobOf(const wxString& path) const {
    std::lock_guard<std::mutex> lock(m_lock);
    const auto entry = m_entries.find(Utf8(path));
    // A path recorded without a job gives nullopt, just as an unknown path does.
    if (entry == m_entries.end() || !KnownLocked(entry->second)) return std::nullopt;
    return JobLocked(entry->second);
}

bool PlacedFiles::IsPlacedFor(const wxString& path, const PlacedJob& job) const {
    const std::optional<PlacedJob> placedFor = JobOf(path);
    // The job must be the same scan, and the file on disk must still match its recorded identity.
    return placedFor && placedFor->SameScan(job) && Check(path) == Owner::Placed;
}

PlacedFiles::Owner PlacedFiles::Check(const wxString& path) const {
    FileIdentity placed;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        const auto entry = m_entries.find(Utf8(path));
        // The identity is copied so that the lock is released before the disk is read.
        if (entry == m_entries.end()) return Owner::Unknown;
        placed = entry->second.identity;
    }
    const std::optional<FileIdentity> now = EntryIdentity(path);
    // Gone means EntryIdentity found nothing at the path.
    if (!now) return Owner::Gone;
    return placed.Matches(*now) ? Owner::Placed : Owner::Changed;
}

void PlacedFiles::ForgetStaleIn(const wxString& folder) {
    using SeenAt = std::optional<std::chrono::steady_clock::time_point>;
    // The seen time of an entry's deletion, or none; it is compared before and after the unlocked
    // disk checks.
    const auto seenOf = [](const Stored& stored) { return stored.deletion ? stored.deletion->seen : SeenAt(); };
    // This works in three steps: collect under the lock, check the disk without it, then erase
    // under the lock only the entries whose deletion state has not changed since.
    std::vector<std::pair<std::string, SeenAt>> stale;
    {
        // Only the paths under folder, which lie together in path order.
        const std::string within = Utf8(folder);
        const std::string inside = within + "/";
        std::lock_guard<std::mutex> lock(m_lock);
        for (auto entry = m_entries.lower_bound(inside); entry != m_entries.end() && StartsWith(entry->first, inside);
             ++entry) {
            // Only entries directly in the folder or one level below it are taken.
            if (IsWithin(entry->first, within)) stale.emplace_back(entry->first, seenOf(entry->second));
        }
    }
    struct NotPlaced {
        std::string path;
        Owner owner;
        SeenAt seen;
    };
    std::vector<NotPlaced> notPlaced;
    for (const auto& [path, seen] : stale) {
        const wxString wide = Wide(path);
        const Owner owner = Check(wide);
        // Entries that are still placed, or that have a pending deletion at or inside their path,
        // are kept.
        if (owner != Owner::Placed && !DeletionPending(wide)) notPlaced.push_back({path, owner, seen});
    }
    if (notPlaced.empty()) return;
    const auto now = std::chrono::steady_clock::now();
    bool changed = false;
    std::lock_guard<std::mutex> lock(m_lock);
    for (const NotPlaced& found : notPlaced) {
        const auto entry = m_entries.find(found.path);
        // A deletion seen since the check keeps its entry for its decision.
        if (entry == m_entries.end() || seenOf(entry->second) != found.seen) continue;
        // A gone entry waits: the first pass stamps goneSince and keeps it, and a later pass drops
        // it once kGoneNoticeWait has passed since that stamp.
        if (found.owner == Owner::Gone) {
            std::unique_ptr<Deletion>& deletion = entry->second.deletion;
            if (!deletion) deletion = std::make_unique<Deletion>();
            SeenAt& since = deletion->goneSince;
            if (!since) since = now;
            if (now - *since < DeletionRule::kGoneNoticeWait) continue;
        }
        // Any other owner that is not Placed is erased without waiting.
        EraseLocked(found.path);
        changed = true;
    }
    if (changed) SaveLocked();
}

void PlacedFiles::DeletionSeen(const wxString& path, const FileIdentity& folder,
                               std::chrono::steady_clock::time_point at) {
    std::lock_guard<std::mutex> lock(m_lock);
    const auto entry = m_entries.find(Utf8(path));
    if (entry == m_entries.end()) return;
    std::unique_ptr<Deletion>& deletion = entry->second.deletion;
    if (!deletion) deletion = std::make_unique<Deletion>();
    // A later sighting replaces the time and folder of an earlier one.
    deletion->seen = at;
    // goneSince is then set to the clock's zero point rather than cleared, so it reads as found
    // gone long ago: ForgetStaleIn does not wait for it, and DeletionDecided keeps the state.
    deletion->from = folder;
    // The watcher told of it: once decided, nothing more is waited for.
    deletion->goneSince = std::chrono::steady_clock::time_point{};
}

void PlacedFiles::DeletionQueued(const wxString& path) {
    std::lock_guard<std::mutex> lock(m_lock);
    const auto entry = m_entries.find(Utf8(path));
    // Only a deletion that was seen can be queued, and DeletionDecided clears both.
    if (entry != m_entries.end() && entry->second.deletion && entry->second.deletion->seen) {
        entry->second.deletion->queued = true;
    }
}

bool PlacedFiles::DeletionQueuedFor(const wxString& path) const {
    bool queued = false;
    std::lock_guard<std::mutex> lock(m_lock);
    VisitAtAndInsideLocked(Utf8(path), [&](const Entries::value_type& entry) {
        // True when the path itself or anything below it has a queued deletion.
        queued = queued || (entry.second.deletion && entry.second.deletion->queued);
    });
    return queued;
}

void PlacedFiles::DeletionDecided(const wxString& path) {
    std::lock_guard<std::mutex> lock(m_lock);
    const auto entry = m_entries.find(Utf8(path));
    if (entry == m_entries.end() || !entry->second.deletion) return;
    Deletion& deletion = *entry->second.deletion;
    deletion.seen.reset();
    // Clearing seen ends this entry's pending window in DeletionPending at once.
    deletion.queued = false;
    // What is left (found gone since) is kept; nothing else needs the state.
    if (!deletion.goneSince) entry->second.deletion.reset();
}

bool PlacedFiles::DeletionPending(const wxString& path) const {
    // The recorded paths at path or inside it whose deletion waits, with their folder.
    std::vector<std::pair<std::string, FileIdentity>> waiting;
    bool justGone = false;
    {
        const auto now = std::chrono::steady_clock::now();
        std::lock_guard<std::mutex> lock(m_lock);
        VisitAtAndInsideLocked(Utf8(path), [&](const Entries::value_type& entry) {
            if (!entry.second.deletion) return;
            const Deletion& d = *entry.second.deletion;
            // A seen deletion counts while it is queued, or for kDeletionPendingAtMost after it
            // was seen when it is not queued.
            if (d.seen && (d.queued || now - *d.seen < DeletionRule::kDeletionPendingAtMost)) {
                // Its folder is checked on disk afterwards, outside the lock.
                waiting.emplace_back(FolderOf(entry.first), d.from);
            } else if (d.goneSince && now - *d.goneSince < DeletionRule::kGoneNoticeWait) {
                // Otherwise, a path found gone within kGoneNoticeWait counts as pending without
                // any disk check.
                justGone = true;
            }
        });
    }
    if (justGone) return true;
    for (const auto& [folder, seen] : waiting) {
        const std::optional<FileIdentity> now = FolderIdentity(Wide(folder));
        // Pending only while the folder on disk is still the one the deletion was seen in; a
        // folder replaced since then no longer counts.
        if (now && now->Matches(seen)) return true;
    }
    return false;
}

std::uint64_t PlacedFiles::PlacementMark() const {
    std::lock_guard<std::mutex> lock(m_lock);
    // m_placements grows with each Note that records a path, so a mark taken now lets PlacedSince
    // and EntriesOfJobsGone tell later placements apart.
    return m_placements;
}

std::vector<PlacedFiles::GoneJobEntry> PlacedFiles::EntriesOfJobsGone(const wxString& folder, const wxString& server,
                                                                      const wxString& mailbox,
                                                                      const std::set<int>& listed,
                                                                      std::uint64_t mark) const {
    std::vector<GoneJobEntry> gone;
    const std::string inside = Utf8(folder) + "/";
    std::lock_guard<std::mutex> lock(m_lock);
    // With no names row for this server and mailbox, none of their entries exists.
    const auto names = FindNamesLocked(PlacedJob{server, mailbox});
    if (names == m_names.end()) return gone;
    for (auto entry = m_entries.lower_bound(inside); entry != m_entries.end() && StartsWith(entry->first, inside);
         ++entry) {
        const Stored& e = entry->second;
        // Page files go with their page folder.
        if (entry->first.find('/', inside.length()) != std::string::npos) continue;
        // Rows are compared by iterator, so only entries of this server and mailbox count.
        if (e.names != names) continue;
        // Jobs still listed, and entries placed after the mark, are not gone: with mark 7, an
        // entry noted as placement 8 is kept.
        if (listed.count(e.jobId) || e.placement > mark) continue;
        gone.push_back({Wide(entry->first), JobLocked(e), e.identity.folder});
    }
    return gone;
}

std::vector<wxString> PlacedFiles::PagesOf(const wxString& pageFolder, const PlacedJob& job) const {
    std::vector<std::string> own;
    const std::string folder = Utf8(pageFolder);
    std::lock_guard<std::mutex> lock(m_lock);
    for (const std::string& path : PathsOfJobLocked(job)) {
        // Only direct children of pageFolder that come from the same scan are taken.
        if (FolderOf(path) == folder && SameScanLocked(m_entries.at(path), job)) own.push_back(path);
    }
    // UTF-8's order is that of the characters.
    std::sort(own.begin(), own.end());
    std::vector<wxString> pages;
    for (const std::string& path : own) pages.push_back(Wide(path));
    return pages;
}

bool PlacedFiles::PlacedSince(const PlacedJob& job, std::uint64_t mark) const {
    std::lock_guard<std::mutex> lock(m_lock);
    for (const std::string& path : PathsOfJobLocked(job)) {
        // Entries loaded from the record have placement 0, so they count for no mark.
        if (m_entries.at(path).placement > mark) return true;
    }
    return false;
}

void PlacedFiles::SaveLocked() {
    // With no record path, nothing is ever saved.
    if (m_recordPath.empty()) return;
    // The writer is woken when the record turns dirty only: further changes
    // before its write are in that write anyway (a sync changes it with every file).
    if (m_dirty) return;
    m_dirty = true;
    // The writer thread starts on the first save, and none is started once stopping, so the
    // destructor's Flush writes the rest.
    if (!m_writer.joinable() && !m_stopping) m_writer = std::thread(&PlacedFiles::RunWriter, this);
    m_changed.notify_all();
}

void PlacedFiles::RunWriter() {
    std::unique_lock<std::mutex> lock(m_lock);
    while (!m_stopping) {
        // Sleeps until a save marks the record dirty, or until the destructor stops it.
        m_changed.wait(lock, [this] { return m_dirty || m_stopping; });
        if (m_stopping) break;
        // WriteIfChanged releases the lock while committing, so entries can change meanwhile.
        WriteIfChanged(lock);
        // Changes meanwhile wait for the next turn (or the stop's flush).
        m_changed.wait_for(lock, kWriteInterval, [this] { return m_stopping; });
    }
}

int PlacedFiles::WriteLocked(WholeFileWriter& writer) const {
    // Written in pieces as it is made: the record of a large mailbox is not
    // held whole in memory a second time.
    constexpr size_t kPiece = 64 * 1024;
    // The header goes first, and each piece is written once it reaches kPiece bytes.
    std::string piece = std::string(kHeader) + "\n";
    piece.reserve(kPiece + kMaxLineBytes);
    // Entries without a job write empty names, which appear as bare "=" fields.
    static const std::string kNoName;
    for (const auto& [path, e] : m_entries) {
        const bool known = KnownLocked(e);
        AppendLine(piece, path, e.identity, e.jobId, e.size, e.pages, e.finishTime,
                   known ? e.names->first.first : kNoName, known ? e.names->first.second : kNoName);
        if (piece.size() >= kPiece) {
            // A write error ends the write at once and returns its code.
            if (const int rc = writer.Write(piece.data(), piece.size())) return rc;
            piece.clear();
        }
    }
    return writer.Write(piece.data(), piece.size());
}

void PlacedFiles::WriteIfChanged(std::unique_lock<std::mutex>& lock) {
    if (!m_dirty || m_recordPath.empty()) return;
    // Each write takes a new version, and m_version is also what Flush waits for.
    const std::uint64_t version = ++m_version;
    // Cleared before writing, so a change made while the lock is off marks the record dirty again
    // for the next write.
    m_dirty = false;
    // The text goes to the temporary file under the lock (into the page
    // cache, as fast as making it in memory); the entries are let go for
    // the file's close and rename.
    WholeFileWriter writer(std::string(m_recordPath.fn_str()), 0600);
    // An open error skips the writing, and its code reaches the log below.
    int rc = writer.File() ? WriteLocked(writer) : writer.OpenError();
    lock.unlock();
    {
        // A text older than the one written already is not written over it.
        std::lock_guard<std::mutex> write(m_writeLock);
        // The writer thread and Flush can reach here out of order, so a lower version is
        // discarded: if version 6 committed first, version 5 is not committed over it.
        if (version > m_writtenVersion) {
            m_writtenVersion = version;
            if (rc == 0) rc = writer.Commit();
            if (rc != 0) {
                VEQLOG(Error) << "Unable to write the record of placed files " << m_recordPath << " (error " << rc
                              << ")";
            }
        }
    }
    writer.Discard();
    lock.lock();
    // max is used because a lower version can finish after a higher one.
    m_doneVersion = std::max(m_doneVersion, version);
    m_changed.notify_all();
}
