// When a user's deletion in a mapped folder reaches the controller.
//
// A job is deleted on the controller only if:
//  1. The watcher saw its file go, one deletion of one name, in a folder it
//     still watches, and no change of that folder was lost: FolderWatcher::
//     OnFileSystemEvent reports it (DropwellImpl::JobDeletedFromFolder, then
//     DeletionFlow::Seen); the kqueue stand-in drops the deletions it would
//     only infer after its queue overflowed (wxFSWatcherImplKqueue::
//     ProcessNativeEvent), and a folder's lost changes drop what is held
//     there (DeletionFlow::ChangesLost).
//  2. The hold kept it and handed it on: DeletionHold::Hold keeps at most
//     kMostHeld of a burst; a burst whose quiet is over waits, however long,
//     while the watcher has yet to act on changes the system queued before
//     (DeletionHold::Run asks; FolderWatcher's Behind, kq_behind in the kqueue
//     stand-in), so that a loss of changes noticed late (the process was
//     stalled) still drops it; DeletionHold::Decide drops the burst as a whole
//     when it was larger, when it was a removal that failed (DeletionHold::
//     OnlyPlacedLeft: only files still as the service placed them are left),
//     and hands on none of a folder that went, was replaced or unmounted
//     (DeletionHold::SameFolder); DeletionHold::DropIn drops what is held in
//     a folder whose watch ended (DeletionFlow::FolderGone) or whose changes
//     were lost, and DeletionHold::Stop what is held at the stop.
//  3. The disk still shows the user's deletion: DeletionDecision::Decide finds
//     the folder the very one watched, nothing back at the path, and the
//     record of placed files naming the job whose very scan its mapping still
//     knows (PlacedFiles::JobOf, FindDeletedJob).
//  4. A connection to its controller exists: DeletionFlow::Decide only
//     decides and hands the deletion to PendingDeletions, whose thread for
//     that controller sends it (DeletionFlow::Send, then DropwellImpl::
//     SendDeletion) once a connection is there, deciding it again first
//     (DeletionDecision::Decide); until then it stays pending (PlacedFiles::
//     DeletionQueued) and its job is not fetched again while the folder is
//     the same. A failed call is tried again after a wait; a restart drops
//     what waits.
//  5. The disk checks hold again with the connection in hand, right before the
//     call is made: DeletionDecision::Confirm, inside ServerConnection::Use.
// Whenever one of these fails the job stays, and its file comes back at the
// next comparison of the folder with its mailbox.
//
// The constants below govern these steps and their waits; each is named once,
// here.
#pragma once

#include <chrono>
#include <cstddef>

namespace DeletionRule {

using namespace std::chrono_literals;

// The quiet a folder needs after its last deletion before a burst of a few
// files is decided: time for a removal item by item to show as one.
constexpr std::chrono::milliseconds kBaseQuiet = 1000ms;
// The quiet grows by the base quiet for every this many deletions of the
// burst (and of the related folders' bursts): a removal of hundreds of files
// may pause for seconds.
constexpr std::size_t kDeletionsPerQuietStep = 100;
// Up to this many times the base quiet.
constexpr std::size_t kMostQuietSteps = 10;
// The longest quiet, that of the largest bursts (the README's "up to ten
// seconds").
constexpr std::chrono::milliseconds kLongestQuiet = kBaseQuiet * static_cast<long>(kMostQuietSteps);

// How soon a burst whose quiet is over is looked at again while the watcher
// is behind: short beside the quiet, long beside the watcher's read of a full
// queue of changes (milliseconds).
constexpr std::chrono::milliseconds kWatcherBehindRecheck = 50ms;

// The most deletions a burst keeps; a larger one is dropped as a whole (its
// jobs stay): memory is bounded instead of the time a removal may take. It
// bounds the placements and goings of folders remembered (below) too.
constexpr std::size_t kMostHeld = 20000;

// How long the going of a folder and the placements in it are remembered: a
// burst in a folder made again this soon after the one at its path went, of
// only files placed lately, is taken for a removal that failed. As long as the
// longest quiet today, but not tied to it.
constexpr std::chrono::milliseconds kMadeAgainWindow = 10000ms;

// How long a job that must wait for held deletions (its download saw one, or
// its file's deletion is pending) waits before it is looked at again: the
// quiet of a few deletions, so that it follows a small burst's decision.
constexpr std::chrono::milliseconds kWaitForHeldDeletions = kBaseQuiet;

// How long a record found gone by a comparison with the mailbox is kept for
// the watcher's report of its deletion, counting as a pending deletion: far
// longer than the watcher takes to report; the report then holds it as any.
constexpr std::chrono::milliseconds kGoneNoticeWait = 5000ms;
// How long a deletion seen and not yet decided keeps its job from being
// fetched again and its record from being forgotten: longer than the longest
// quiet, so that a burst is decided first; a removal that goes on longer may
// lose the entry, and its job then stays (its file comes back).
constexpr std::chrono::milliseconds kDeletionPendingAtMost = 3min;

// Deletions decided while the controller cannot be reached, waiting for a
// connection: at most this many are kept (those beyond are dropped, their
// jobs stay and their files come back), and each is tried again after
// kFirstDeletionRetry, the wait doubling up to kLongestDeletionRetry (the
// same bound as a burst's, and the same waits as a job's fetch).
constexpr std::size_t kMostPendingDeletions = kMostHeld;
constexpr std::chrono::milliseconds kFirstDeletionRetry = 2000ms;
constexpr std::chrono::milliseconds kLongestDeletionRetry = 4min;

// The orders the code relies on.
static_assert(kDeletionsPerQuietStep >= 1 && kMostQuietSteps >= 1,
              "the quiet's steps divide the burst and count down from the cap");
static_assert(kDeletionPendingAtMost > kLongestQuiet,
              "a deletion stays pending (its job not fetched again) for as long as its burst may wait for quiet");
static_assert(kWatcherBehindRecheck > 0ms && kWatcherBehindRecheck < kBaseQuiet,
              "a burst waiting for the watcher asks again soon, without spinning");
static_assert(kMadeAgainWindow > 0ms && kGoneNoticeWait > 0ms, "the windows exist");
static_assert(kWaitForHeldDeletions > 0ms, "a job waiting for held deletions is not tried again at once");
static_assert(kFirstDeletionRetry > 0ms && kFirstDeletionRetry <= kLongestDeletionRetry, "the retry wait grows");
static_assert(kMostPendingDeletions >= 1, "a deletion can wait for a connection");

}  // namespace DeletionRule
