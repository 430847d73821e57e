// The service's one file-system watcher. It watches the service folder (the
// mapping file and the signal file), every mapped folder and the page folders
// of multi-page downloads, and turns two changes into service actions: the
// signal file created in the service folder (the mapping changed) and a file
// deleted from any other watched folder (delete its job on the server). When
// changes were lost (the system's queue of them overflowed), a file found
// missing afterwards is no deletion seen: the sink is told of the loss. The
// service's Start gives its thread to ReadEvents.
#pragma once

#include "FolderWatcherSink.h"
#include "KqueueFileSystemWatcher.h"

#include <wx/arrstr.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

class FolderWatcher : public dwfs::wxKqueueFileSystemWatcher {
public:
    // The file the mapping dialog creates after every change of the mapping.
    static const wxString SignalFileName;

    static FolderWatcher* GetInstance();

    // Where changes go; null drops them.
    void SetSink(FolderWatcherSink* sink) { m_sink = sink; }

    // Watches folder unless it is watched already (one trailing separator and,
    // for the same folder, letter case do not matter); a missing folder is
    // skipped. Adding the service folder first removes a signal file left over
    // from a mapping made while the service was not running.
    void AddEntry(const wxString& folder);
    // Stops watching folder, whether or not it still exists.
    void RemoveEntry(const wxString& folder);
    // The same for the page folders of multi-page downloads, kept in a list of their own.
    void AddSubFolderEntry(const wxString& folder);
    void RemoveSubFolderEntry(const wxString& folder);

    // A job file the service is about to place in a watched folder: deleting
    // it is a deletion of its job even before the read loop has seen it arrive.
    void FileComing(const wxString& folder, const wxString& fileName);
    // That placement is over. A file placed and deleted again before any read
    // of the folder found it is reported to the sink here, on the caller's thread.
    void FileSettled(const wxString& folder, const wxString& fileName, bool placed);

    void OnFileSystemEvent(const dwfs::wxFileSystemWatcherEvent& event) override;
    // About once a second: a watched folder whose path now leads to another
    // folder (its parent moved, a folder mounted over it unmounted, a link
    // pointed elsewhere) or to none is no longer watched, and the sink is told
    // that it went, as no change inside it would ever be reported.
    void OnReadTurn() override;

    // Removes the signal file when it is there; true when it was. The reload
    // of the mapping takes it: one made again at once after its removal leaves
    // the folder's names as they were, so the read loop may not see it, and
    // the reload that finds it there reads the mapping once more.
    bool TakeSignalFile();

private:
    FolderWatcher() = default;

    // Notes the folder watched at canonical as it is now, or forgets it
    // (watched: a watched path, with or without its trailing separator).
    void NoteIdentity(const wxString& canonical);
    void ForgetIdentity(const wxString& watched);
    // The watched folder as it was when its watch began.
    std::optional<FileIdentity> WatchedIdentity(const wxString& canonical);

    // The watched folders (but the service folder) whose path no longer leads
    // to the folder watched.
    std::vector<wxString> FoldersNoLongerThere();
    // Ends the watch of a watched folder that went, mapped or page folder.
    void StopWatching(const wxString& folder);

    // The service folder, canonical and without a trailing separator.
    const wxString& ServiceFolder();
    // The watched path that names folder, empty when there is none.
    wxString FindWatched(const wxString& folder) const;
    wxString SignalPath();
    // The mapping changed: tell the core.
    void SignalSeen();

    wxArrayString m_subFolders;
    std::recursive_mutex m_subFolderLock;
    std::atomic<FolderWatcherSink*> m_sink{nullptr};
    std::mutex m_identitiesLock;
    std::map<wxString, FileIdentity> m_identities;  // by canonical watched path
    std::once_flag m_serviceFolderOnce;
    wxString m_serviceFolder;
    std::chrono::steady_clock::time_point m_nextFolderCheck;  // the read loop's own
};
