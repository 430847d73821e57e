// The record of what the service itself has placed in mapped folders: each job
// file, page file and page folder by path, with its device, inode, size and
// modification time as placed, and the job it was placed for (PlacedJob). Only
// what is still exactly so counts as the service's: a user's file that bears a
// job's name, or a placed file the user has changed since, is never taken for
// a job's, and a file placed for one job is never taken for another's of the
// same name.
//
// Each user has a record of their own. It is read only when it is this user's
// plain file with a single link. An entry of a record written before jobs were
// recorded names no job: it belongs to no job until a placement finds the
// job's very bytes there.
//
// The record lies in the service folder beside the mapping file, so it holds
// across restarts. It is written whole (temporary file, then rename, never
// through a link) by a thread of its own soon after a change, at most once per
// kWriteInterval (a busy sync changes it with every file), and at Flush. A
// crash loses at most the last changes: a job whose file is then missing from
// the record is fetched again and finds its file by its bytes. The record is
// read as untrusted input: bounded in size, line length and entries, and a
// line that does not parse is skipped.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <wx/string.h>

#include "DeletionRule.h"
#include "FileIdentity.h"
#include "PlacedJob.h"

class WholeFileWriter;

class PlacedFiles {
public:
    enum class Owner {
        Placed,   // recorded, and still the very file placed
        Changed,  // recorded, but what is there now differs (changed or replaced)
        Gone,     // recorded, and nothing (or a link) is there now
        Unknown,  // never placed by the service
    };

    // recordPath empty: kept in memory only.
    explicit PlacedFiles(const wxString& recordPath = wxString());
    ~PlacedFiles();  // flushes
    PlacedFiles(const PlacedFiles&) = delete;
    PlacedFiles& operator=(const PlacedFiles&) = delete;

    // One line of the record: what was placed at a path, and for which job.
    struct Entry {
        FileIdentity identity;
        PlacedJob job;
    };
    // A job file or page folder whose job a listing no longer holds.
    struct GoneJobEntry {
        wxString path;
        PlacedJob job;
        bool pageFolder = false;
    };

    // Reads the record; a missing or unreadable record is an empty one. When
    // there is no record yet, the one at formerPath (the name shared by all
    // users before each had their own) is read once, under the same checks.
    void Load(const wxString& formerPath = wxString());
    // Records what is at path now as placed for job. When nothing is there any
    // more (the user deleted the file the moment it was placed), the path
    // counts as placed and gone: nothing that comes there later is taken for
    // it. What was placed for an earlier scan under job's id is forgotten: a
    // new scan came under that id, and those files are the user's now.
    void Note(const wxString& path, const PlacedJob& job);
    void Forget(const wxString& path);
    Owner Check(const wxString& path) const;
    // Whether what is at path is the very file placed for this scan of job.
    bool IsPlacedFor(const wxString& path, const PlacedJob& job) const;
    // The job path was placed for, when the record says one.
    std::optional<PlacedJob> JobOf(const wxString& path) const;
    // Forgets every entry placed for job (whatever scan).
    void ForgetJob(const PlacedJob& job);
    // Forgets every recorded path directly inside folder or one folder below
    // it (page files) that is no longer the service's, but not one whose
    // deletion is pending. A path found gone is kept
    // DeletionRule::kGoneNoticeWait first: the watcher may not yet have told
    // of its deletion, which then finds its entry; meanwhile it counts as a
    // pending deletion.
    void ForgetStaleIn(const wxString& folder);
    // The user's deletion of a recorded path was seen in folder and waits to
    // be decided; meanwhile the path's job is neither fetched again nor its
    // entry forgotten. It stops counting once that folder is gone or replaced
    // (its deletions are then dropped), and after
    // DeletionRule::kDeletionPendingAtMost.
    void DeletionSeen(const wxString& path, const FileIdentity& folder,
                      std::chrono::steady_clock::time_point at = std::chrono::steady_clock::now());
    // The deletion of path was decided and waits for its controller: it stays
    // pending, however long, until DeletionDecided.
    void DeletionQueued(const wxString& path);
    // Whether such a deletion of path, or of a recorded path inside it, waits.
    bool DeletionQueuedFor(const wxString& path) const;
    void DeletionDecided(const wxString& path);
    // Whether the deletion of path, or of a recorded path inside it, is
    // pending (or it was found gone less than DeletionRule::kGoneNoticeWait ago).
    bool DeletionPending(const wxString& path) const;

    // A mark of the placements so far: a listing begun at it says nothing of
    // what was placed after it.
    std::uint64_t PlacementMark() const;
    // The job files and page folders directly in folder placed before mark
    // for a job of mailbox on server whose id listed does not hold: their
    // jobs are gone from the mailbox.
    std::vector<GoneJobEntry> EntriesOfJobsGone(const wxString& folder, const wxString& server,
                                                const wxString& mailbox, const std::set<int>& listed,
                                                std::uint64_t mark) const;
    // The recorded paths directly in pageFolder placed for this scan of job.
    std::vector<wxString> PagesOf(const wxString& pageFolder, const PlacedJob& job) const;
    // Whether something was placed for job (any scan) after mark.
    bool PlacedSince(const PlacedJob& job, std::uint64_t mark) const;
    // Writes the record now when it has changes not yet written (at the stop).
    void Flush();

    // The record's text and its reading, for the tests.
    static std::string Format(const std::map<wxString, Entry>& entries);
    static std::map<wxString, Entry> Parse(const std::string& text);

    static constexpr size_t kMaxRecordBytes = 32u << 20;
    static constexpr size_t kMaxEntries = 200000;
    static constexpr size_t kMaxLineBytes = 16384;
    static constexpr std::chrono::milliseconds kWriteInterval{300};

private:
    // A change to be written (under m_lock).
    void SaveLocked();
    void RunWriter();
    // Writes the entries when changed since the last write; lock holds m_lock.
    void WriteIfChanged(std::unique_lock<std::mutex>& lock);

    // The server and mailbox of recorded jobs (UTF-8), kept once for all the
    // entries naming them, with how many do.
    using Names = std::pair<std::string, std::string>;
    using NameTable = std::map<Names, size_t>;
    // The deletion of an entry seen and not yet decided, or its path found
    // gone (in memory only, and only while it lasts).
    struct Deletion {
        // When the user's deletion of it was seen and is not yet decided, and
        // the folder it went from.
        std::optional<std::chrono::steady_clock::time_point> seen;
        FileIdentity from;
        // When a reconciliation first found nothing there (the clock's epoch
        // once the watcher told of the deletion).
        std::optional<std::chrono::steady_clock::time_point> goneSince;
        // Its deletion was decided and waits to be sent to the controller.
        bool queued = false;
    };
    // An entry as kept: its path (the key, UTF-8) and job names are not
    // repeated in wide strings, as a mailbox may hold 100,000 jobs.
    struct Stored {
        FileIdentity identity;
        NameTable::iterator names;  // m_names.end(): the entry names no job
        int jobId = 0;
        int pages = 0;
        std::int64_t size = -1;
        std::int64_t finishTime = -1;
        // The number of its placement in this run (0: read from the record).
        std::uint64_t placement = 0;
        std::unique_ptr<Deletion> deletion;
    };
    using Entries = std::map<std::string, Stored>;

    // The entries and their index by job change only through these (under
    // m_lock), so that a placement or a job's deletion looks at the job's own
    // entries instead of every entry.
    using JobKey = std::pair<const Names*, int>;
    static JobKey KeyOf(const Stored& stored) { return JobKey{&stored.names->first, stored.jobId}; }
    bool KnownLocked(const Stored& stored) const { return stored.names != m_names.end(); }
    // The job's names as kept, or m_names.end() when no entry names them.
    NameTable::iterator FindNamesLocked(const PlacedJob& job);
    NameTable::const_iterator FindNamesLocked(const PlacedJob& job) const;
    PlacedJob JobLocked(const Stored& stored) const;
    bool SameScanLocked(const Stored& stored, const PlacedJob& job) const;
    void PutLocked(const std::string& path, const FileIdentity& identity, const PlacedJob& job,
                   std::uint64_t placement);
    bool EraseLocked(const std::string& path);
    // The paths recorded for job (whatever scan); under m_lock.
    std::vector<std::string> PathsOfJobLocked(const PlacedJob& job) const;
    // The entries at path and inside it, in path order.
    template <typename Visit>
    void VisitAtAndInsideLocked(const std::string& path, Visit visit) const;
    // Writes the record's text to writer, a line at a time; 0 or an error number.
    int WriteLocked(WholeFileWriter& writer) const;

    wxString m_recordPath;
    mutable std::mutex m_lock;
    NameTable m_names;
    Entries m_entries;
    // The paths of the entries naming a job, by job: the keys of m_entries
    // themselves, which stay in place until their entry is erased.
    std::map<JobKey, std::vector<const std::string*>> m_byJob;
    std::condition_variable m_changed;
    bool m_dirty = false;             // under m_lock
    bool m_stopping = false;          // under m_lock
    std::uint64_t m_version = 0;      // of the last text made; under m_lock
    std::uint64_t m_placements = 0;   // placements noted in this run; under m_lock
    std::uint64_t m_doneVersion = 0;  // the newest written (or passed over); under m_lock
    std::mutex m_writeLock;           // one write of the record at a time
    std::uint64_t m_writtenVersion = 0;  // under m_writeLock
    std::thread m_writer;             // started with the first change
};
