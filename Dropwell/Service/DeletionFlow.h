// The way of a user's deletion between the folder watcher, the hold, the
// downloads and the mappings: what the service does when a file vanishes, when
// a folder's watch ends or its changes went unseen, when a held burst is
// dropped or decided, when a decided deletion is to be sent or has ended, and
// whether a download may be placed into a folder whose deletions are held.
// It holds no lock of its own; the hold, the record of placed files and the
// calls given take theirs.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "BackOff.h"
#include "DeletionHold.h"
#include "DeletionMatch.h"
#include "FileIdentity.h"
#include "PendingDeletions.h"
#include "PlacedFiles.h"

class DeletionFlow {
public:
    using Outcome = PendingDeletions::Outcome;
    struct Calls {
        // The mailboxes mapped to folder, or to a folder above it, are listed
        // again, which brings back the files missing there.
        std::function<void(const wxString& folder)> listAgain;
        // The job a held deletion deletes on its controller, or none.
        std::function<std::optional<DeletedJob>(const HeldDeletion&)> decide;
        // Hands a decided deletion on to wait for its controller; false when too many wait.
        std::function<bool(const PendingDeletion&)> queue;
        // Whether a connection to the controller (NameIP) is at hand and not known lost.
        std::function<bool(const wxString& server)> connected;
        // Sends the deletion of job over that connection (decided again with
        // the connection in hand): Sent, Kept, Failed, or NoConnection.
        std::function<Outcome(const HeldDeletion&, const DeletedJob&)> send;
        // The folder a mailbox is mapped to now, none when it is not mapped.
        std::function<std::optional<wxString>(const wxString& server, const wxString& mailbox)> mappedFolder;
        // The mailbox is listed again at the time given.
        std::function<void(const wxString& server, const wxString& mailbox, BackOff::Clock::time_point)> listAt;
    };

    DeletionFlow(DeletionHold& hold, PlacedFiles& placed, Calls calls)
        : m_hold(hold), m_placed(placed), m_calls(std::move(calls)) {}

    // A file vanished from folder: held a moment; one the hold does not keep
    // is never decided, and its job stays.
    void Seen(const wxString& folder, const wxString& fileName, const FileIdentity& identity);
    // The watch of folder ended (the folder went as a whole): the deletions
    // held there were its going, and no job is deleted for them.
    void FolderGone(const wxString& folder);
    // What happened in folder went unseen: its held deletions are dropped and
    // its mailboxes listed again.
    void ChangesLost(const wxString& folder);
    // Deletions dropped as a whole (a failed removal, too large a burst, too
    // many waiting): decided as kept, and the files come back.
    void Kept(const wxString& folder, const std::vector<HeldDeletion>& kept);
    // A held deletion whose time is up: decided, and handed on to be sent.
    void Decide(const HeldDeletion& held);
    // Sends a decided deletion, decided again first: it may have become
    // another scan, or its file come back, while it waited.
    Outcome Send(const PendingDeletion& pending);
    // A decided deletion ended: sent, or kept (its file then comes back).
    void Ended(const PendingDeletion& pending, bool sent);
    // Whether deletions are held in folder, or were seen there since mark
    // (the download began): the job is not placed now but fetched again later.
    bool PlacementWaits(const wxString& folder, int jobId, std::uint64_t mark);
    // The same for a job about to be fetched: when it waits, its mailbox is
    // looked at again once the hold may be over (no failure is counted).
    bool JobWaits(const wxString& server, const wxString& mailbox, int jobId);

private:
    DeletionHold& m_hold;
    PlacedFiles& m_placed;
    Calls m_calls;
};
