// Deletions seen in a watched folder wait here before they are acted on. A
// whole folder deleted (rm -rf, a file manager or a network disk removing item
// by item), moved, replaced or unmounted first shows as the deletion of each of
// its files, for as long as that removal takes, pauses included. So a folder's
// deletions form a burst that is held for as long as deletions keep coming in
// that folder (or in a folder above or below it), however long that is, until
// it has been quiet for a while; the quiet needed grows with the burst (a
// removal of hundreds of files may pause for seconds). Then the folder is
// looked at once: the deletions of a folder that is gone, or that is another
// folder now, are dropped as a whole; so are those of a removal that failed
// (the folder holds nothing but files the service placed during the burst;
// or, in a folder made again a moment after the one at its path went, when
// the service had placed every file deleted lately, files it placed after all
// of those: rm -rf of a folder just made again and filled lists it before it
// deletes, and its deletions are seen a moment after they happen) and of a
// burst too large to keep each deletion of; the others go to the receiver, in
// the order they were seen. One thread decides the bursts, earliest due first;
// a burst whose quiet is over waits while the watcher has yet to act on
// changes queued before (a stalled process finds its bursts overdue on
// resuming, before the watcher has read that the folder's changes were lost).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <wx/string.h>

#include "DeletionRule.h"
#include "FileIdentity.h"

struct HeldDeletion {
    wxString folder;        // the watched folder the file vanished from
    wxString fileName;
    FileIdentity identity;  // that folder as it was when it was watched
};

class DeletionHold {
public:
    using Receiver = std::function<void(const HeldDeletion&)>;
    // A burst dropped as a whole while its folder is still there (a failed
    // removal, a burst too large): its files are missing but their jobs stay.
    using Dropped = std::function<void(const wxString& folder, const std::vector<HeldDeletion>&)>;
    // Whether the watcher has yet to act on changes of folder the system
    // queued before this call; asked without the hold's lock.
    using WatcherBehind = std::function<bool(const wxString& folder)>;
    // quiet: how long a folder sees no deletion before a burst of a few files
    // is decided; a larger burst waits longer (see QuietFor). mostHeld: the
    // most deletions a burst keeps; one beyond is counted only, and the burst
    // is dropped as a whole when decided.
    explicit DeletionHold(std::chrono::milliseconds quiet = DeletionRule::kBaseQuiet,
                          size_t mostHeld = DeletionRule::kMostHeld);
    ~DeletionHold();  // stops
    DeletionHold(const DeletionHold&) = delete;
    DeletionHold& operator=(const DeletionHold&) = delete;

    // dropped may be empty (nothing is told then); behind too (the watcher
    // is never waited for then).
    void Start(Receiver receiver, Dropped dropped = {}, WatcherBehind behind = {});
    // Ends the thread; deletions still held, and the rest of a burst being
    // handed on, are dropped (their number is returned). Nothing reaches the
    // receiver once Stop has returned, nor is held after it.
    size_t Stop();
    // False when the deletion is not kept (the burst is full, or the hold
    // stopped): it will never reach the receiver.
    bool Hold(const wxString& folder, const wxString& fileName, const FileIdentity& identity);
    // The service placed fileName in folder: a burst under way there that
    // leaves only such files behind was a removal that failed; so was one
    // seen a moment later in a folder made again, when it deleted only files
    // placed lately, before the files it leaves.
    void Placed(const wxString& folder, const wxString& fileName);
    // Drops what is held in folder and in the folders below it, and returns
    // it: the watch of that folder ended (it was deleted or moved as a whole),
    // so a folder there a moment later is one made again.
    // Its device and inode alone cannot tell: a folder made again at once at
    // the path may be given the very inode of the one removed.
    std::vector<HeldDeletion> DropIn(const wxString& folder);
    // Whether deletions are held in folder, or in a folder above or below it:
    // a file placed there now could keep a folder being removed from going.
    bool Holding(const wxString& folder);
    // A mark of the deletions seen so far, and whether one was seen since it
    // in folder, or in a folder above or below it: a download that began
    // before a removal is not placed into it.
    std::uint64_t Mark();
    bool DeletedSince(const wxString& folder, std::uint64_t mark);

    // The quiet a burst of count deletions waits for.
    std::chrono::milliseconds QuietFor(size_t count) const;
    // Whether folder is still the very folder it was (same device, inode and,
    // where the file system keeps it, birth time).
    static bool SameFolder(const wxString& folder, const FileIdentity& identity);

private:
    // A file the service placed: what is there later under its name is that
    // file only while it is the very file placed.
    struct PlacedHere {
        std::uint64_t number = 0;               // placements are numbered in the order made
        std::optional<FileIdentity> identity;  // none when nothing was there once placed
    };
    struct Burst {
        std::vector<HeldDeletion> deletions;  // in the order seen, at most m_mostHeld
        size_t count = 0;                     // every one seen
        size_t related = 0;                   // seen in this part of the tree meanwhile
        // Names the service placed in the folder during it or a moment before,
        // with their latest placement.
        std::map<wxString, PlacedHere> placed;
        std::uint64_t firstPlacement = 0;          // the number the first placement during it gets
        std::uint64_t newestDeletedPlacement = 0;  // of the files it deleted
        bool deletedOlderFiles = false;            // deleted a file not placed lately
        bool madeAgain = false;                    // its folder went a moment before it began
        std::chrono::steady_clock::time_point last;
        // Not decided before: its quiet was over while the watcher was behind.
        std::chrono::steady_clock::time_point notBefore;
        std::optional<std::chrono::steady_clock::time_point> behindSince;  // the first such time
    };
    using Bursts = std::map<wxString, Burst>;
    struct Placement {
        wxString name;
        PlacedHere placed;
        std::chrono::steady_clock::time_point at;
    };

    std::chrono::steady_clock::time_point Due(const Burst& burst) const;
    Bursts::iterator NextDue();
    void Run();
    // Whether the burst due in folder may be decided now: the watcher is not
    // behind, and the burst is still there and due after the question (asked
    // without the lock, which lock holds on entry and return). Else it is
    // looked at again later.
    bool WatcherCaughtUp(std::unique_lock<std::mutex>& lock, const wxString& folder);
    // Hands the burst's deletions on while their folder is as it was; on the
    // hold's thread, without the lock.
    void Decide(const wxString& folder, const Burst& burst);
    // How long placements and the going of folders are remembered.
    std::chrono::milliseconds Lately() const;
    // Forgets the placements and goings older than that; under the lock.
    void ForgetOldPlacements(std::chrono::steady_clock::time_point now);
    // Whether folder holds something, and nothing but files placed during
    // the burst or, in a folder made again, placed lately after every file
    // the burst deleted, each still the very file placed (a file of the
    // user's under a placed file's name is the user's).
    static bool OnlyPlacedLeft(const wxString& folder, const Burst& burst);
    // Whether what is at path now is the very file placed there.
    static bool StillPlaced(const wxString& path, const PlacedHere& placed);

    const std::chrono::milliseconds m_quiet;
    const size_t m_mostHeld;
    Receiver m_receiver;
    Dropped m_dropped;
    WatcherBehind m_behind;
    // Guards the bursts and the stop; never held while the receiver runs or a
    // folder is looked at, and the only lock of this class.
    std::mutex m_lock;
    std::condition_variable m_wake;
    Bursts m_bursts;  // by folder
    std::uint64_t m_deletionsSeen = 0;
    std::map<wxString, std::uint64_t> m_lastDeletion;  // by folder: the count at its latest deletion
    // By folder, oldest first: the placements made lately.
    std::map<wxString, std::deque<Placement>> m_placedLately;
    std::uint64_t m_placements = 0;
    std::map<wxString, std::chrono::steady_clock::time_point> m_wentLately;  // by folder whose watch ended
    bool m_stop = false;
    std::thread m_thread;
};
