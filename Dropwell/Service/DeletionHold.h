// Deletions seen in a watched folder wait here before they are acted on. A
// whole folder deleted (rm -rf, a file manager or a network disk removing item
// by item), moved, replaced or unmounted first shows as the deletion of each of
// its files, for as long as that removal takes. So a folder's deletions form a
// burst that is held for as long as deletions keep coming in that folder (or
// in a folder above or below it), until it has been quiet for a while, and at
// most for a bounded time. Then the folder is looked at once: the deletions of
// a folder that is gone, or that is another folder now (device or inode
// changed), are dropped as a whole; the others go to the receiver, in the
// order they were seen. One thread decides the bursts, earliest due first.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <wx/string.h>

#include "FileIdentity.h"

struct HeldDeletion {
    wxString folder;        // the watched folder the file vanished from
    wxString fileName;
    FileIdentity identity;  // that folder as it was when it was watched
};

class DeletionHold {
public:
    using Receiver = std::function<void(const HeldDeletion&)>;
    static constexpr std::chrono::milliseconds kLongestBurst{std::chrono::minutes(2)};

    // quiet: how long a folder sees no deletion before its burst is decided;
    // longest: a burst still growing is decided anyway this long after it began.
    explicit DeletionHold(std::chrono::milliseconds quiet, std::chrono::milliseconds longest = kLongestBurst);
    ~DeletionHold();  // stops
    DeletionHold(const DeletionHold&) = delete;
    DeletionHold& operator=(const DeletionHold&) = delete;

    void Start(Receiver receiver);
    // Ends the thread; deletions still held, and the rest of a burst being
    // handed on, are dropped (their number is returned). Nothing reaches the
    // receiver once Stop has returned, nor is held after it.
    size_t Stop();
    void Hold(const wxString& folder, const wxString& fileName, const FileIdentity& identity);
    // Drops what is held in folder and in the folders below it, and returns
    // it: the watch of that folder ended (it was deleted or moved as a whole).
    // Its device and inode alone cannot tell: a folder made again at once at
    // the path may be given the very inode of the one removed.
    std::vector<HeldDeletion> DropIn(const wxString& folder);
    // Whether deletions are held in folder, or in a folder above or below it:
    // a file placed there now could keep a folder being removed from going.
    bool Holding(const wxString& folder);

    // Whether folder is still the very folder it was (same device and inode).
    static bool SameFolder(const wxString& folder, const FileIdentity& identity);

private:
    struct Burst {
        std::vector<HeldDeletion> deletions;  // in the order seen
        std::chrono::steady_clock::time_point first, last;
    };
    using Bursts = std::map<wxString, Burst>;

    std::chrono::steady_clock::time_point Due(const Burst& burst) const;
    Bursts::iterator NextDue();
    void Run();
    // Hands the burst's deletions on while their folder is as it was; on the
    // hold's thread, without the lock.
    void Decide(const wxString& folder, const Burst& burst);

    const std::chrono::milliseconds m_quiet;
    const std::chrono::milliseconds m_longest;
    Receiver m_receiver;
    // Guards the bursts and the stop; never held while the receiver runs or a
    // folder is looked at, and the only lock of this class.
    std::mutex m_lock;
    std::condition_variable m_wake;
    Bursts m_bursts;  // by folder
    bool m_stop = false;
    std::thread m_thread;
};
