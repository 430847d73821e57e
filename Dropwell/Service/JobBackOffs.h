// Jobs whose download failed wait before they are fetched again, longer after
// each failure: a placement that failed (folder full or not writable, name
// taken) until the folder changes, a transfer that failed (the controller's
// refusal, a staging disk that is full) until the mapping is saved again.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>

#include <wx/string.h>

#include "BackOff.h"

class JobBackOffs {
public:
    enum class Fault { Placement, Transfer };
    static constexpr BackOff::Clock::duration kFirst = std::chrono::seconds(2);
    static constexpr BackOff::Clock::duration kLongest = std::chrono::minutes(4);

    // mappedFolder: the folder a mailbox is mapped to now (empty when none).
    explicit JobBackOffs(std::function<wxString(const wxString& server, const wxString& mailbox)> mappedFolder)
        : m_mappedFolder(std::move(mappedFolder)) {}

    // When the job's wait ends, if it waits at now.
    std::optional<BackOff::Clock::time_point> Until(const wxString& server, const wxString& mailbox, int jobId,
                                                    BackOff::Clock::time_point now = BackOff::Clock::now());
    // A failure while the job waits already counts not again.
    void Failed(const wxString& server, const wxString& mailbox, int jobId, Fault fault,
                BackOff::Clock::time_point now = BackOff::Clock::now());
    void Succeeded(const wxString& server, const wxString& mailbox, int jobId);
    // A change in folder ends the placement waits it concerns (of folder or a
    // folder above it); an empty folder (the mapping saved again) ends every wait.
    void Reset(const wxString& folder);

private:
    struct Entry {
        wxString folder;
        Fault fault = Fault::Transfer;
        BackOff wait{kFirst, kLongest};
    };
    std::function<wxString(const wxString&, const wxString&)> m_mappedFolder;
    std::mutex m_lock;
    std::map<std::tuple<wxString, wxString, int>, Entry> m_entries;  // NameIP, mailbox id, job id
};
