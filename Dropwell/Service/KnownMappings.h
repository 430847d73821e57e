// The mappings this user's service follows. The mapping file lies in a folder
// every local user may write, and every user's mapping dialog rewrites it
// whole, so what it says is weighed by who wrote it:
//  - a mapping file written by this user or root is followed, and its mappings
//    become the known ones, kept in a record of this user's own;
//  - from a mapping file another user wrote, only the known mappings are
//    followed (as they are known); every other mapping is left out, logged
//    once and remembered as refused, so that nobody can map a controller of
//    theirs to this user's folders;
//  - a refused mapping stays refused in a file this user writes later: this
//    user's dialog writes back what it read, another user's mappings too. It
//    is forgotten once a file of this user's goes without it, so a mapping
//    removed and saved again by this user is followed;
//  - a password is taken from a password file of this user's or root's only:
//    another user may replace or remove those files, so a known mapping keeps
//    its known password then, and a new one gets none.
// A mapping is known by its server, mailbox id and folder.
#pragma once

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <wx/string.h>

#include "DropwellTypes.h"
#include "XMLReadWrite.h"

class KnownMappings {
public:
    // recordPath empty: kept in memory only.
    explicit KnownMappings(const wxString& recordPath = wxString());
    KnownMappings(const KnownMappings&) = delete;
    KnownMappings& operator=(const KnownMappings&) = delete;

    // The record of this user's known mappings in the service folder.
    static wxString RecordPath();

    // Turns what a read of the mapping file gave into what the service
    // follows (see above); servers left without mappings go. The record is
    // read at the first call and written when the known mappings change.
    void Follow(std::vector<DROPWELL::stServerFolderMapDetails>& read, const MappingFileOwners& owners);

    // Server NameIP, mailbox id, folder.
    using Key = std::tuple<wxString, wxString, wxString>;
    struct Record {
        std::map<Key, DROPWELL::stFolderMapDetails> known;
        std::set<Key> refused;
    };
    // The record's text and its reading, for the tests.
    static std::string Format(const Record& record);
    static Record Parse(const std::string& text);

    static constexpr size_t kMaxRecordBytes = 16u << 20;
    // Refused mappings kept beyond those of the file just read.
    static constexpr size_t kMaxRefused = 4096;

private:
    void LoadOnce();
    // Logs once for each mapping.
    void LogOnce(const Key& key, const wxString& text);

    wxString m_recordPath;
    bool m_loaded = false;
    Record m_record;
    std::set<Key> m_logged;
};
