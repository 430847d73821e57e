/*
 * Keeps the record of the mappings this user's service follows and filters each read of the shared
 * mapping file against it. Follow loads the record once, checks every mapping read by server,
 * mailbox id and folder, rebuilds the record, and writes it only when its formatted text changes.
 * The record is a header line followed by 'k' lines (known mappings with an enciphered password)
 * and 'r' lines (refused keys). Every field is lowercase hexadecimal, and fields are separated by
 * single spaces.
 */
#include "KnownMappings.h"

#include "EncryptDecrypt.h"
#include "FolderOwner.h"
#include "Logger.h"
#include "PrivateRecord.h"
#include "WholeFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

const char kHeader[] = "VEQKnownMappings 1";

// Every field is written in hexadecimal: names and paths may hold any byte.
std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // Each byte becomes two lowercase digits, high nibble first: '/' (0x2F) gives "2f".
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 0xF];
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool Unhex(const std::string& text, std::string& out) {
    // An odd count of digits cannot make whole bytes, and any digit pair that fails ends the parse
    // with false.
    if (text.size() % 2 != 0) return false;
    out.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = HexDigit(text[i]), low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0) return false;
        out += static_cast<char>(high * 16 + low);
    }
    return true;
}

std::string Utf8(const wxString& text) { return std::string(text.utf8_str()); }

// The field as text; false when it is not hexadecimal UTF-8 without NUL.
bool TextField(const std::string& field, wxString& text) {
    std::string raw;
    if (!Unhex(field, raw) || raw.find('\0') != std::string::npos) return false;
    text = wxString::FromUTF8(raw.data(), raw.size());
    // A conversion that yields nothing from non-empty bytes means they were not valid UTF-8, so
    // the field is refused; an empty field stays allowed.
    return raw.empty() || !text.empty();
}

// The password as the password files hold it: enciphered, never plain on disk.
std::string Encipher(const wxString& password) {
    const wxScopedCharBuffer utf8 = password.utf8_str();
    char* in = const_cast<char*>(utf8.data());
    char* cipher = nullptr;
    int length = 0;
    EncryptDecrypt::DoEncryptDecryptMac(&in, static_cast<int>(utf8.length()), &cipher, length, true);
    std::string out = cipher ? std::string(cipher, static_cast<size_t>(length)) : std::string();
    std::free(cipher);
    return out;
}

bool Decipher(const std::string& cipher, wxString& password) {
    // An empty cipher is refused before the call, so a 'k' line with an empty password field is
    // dropped on reading.
    if (cipher.empty()) return false;
    std::string copy = cipher;
    char* in = &copy[0];
    char* plain = nullptr;
    int length = 0;
    EncryptDecrypt::DoEncryptDecryptMac(&in, static_cast<int>(copy.size()), &plain, length, false);
    if (!plain) return false;
    password = wxString::FromUTF8(plain, static_cast<size_t>(length));
    std::free(plain);
    return true;
}

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    size_t at = 0;
    for (;;) {
        const size_t end = line.find(' ', at);
        // Splits on every single space, so two spaces in a row give an empty field; the last field
        // runs to the end of the line.
        fields.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) return fields;
        at = end + 1;
    }
}

bool ParseKey(const std::vector<std::string>& fields, size_t at, KnownMappings::Key& key) {
    wxString server, mailbox, folder;
    if (!TextField(fields[at], server) || !TextField(fields[at + 1], mailbox) || !TextField(fields[at + 2], folder))
        return false;
    // Server and mailbox must be non-empty and the folder absolute, or the line is dropped.
    if (server.empty() || mailbox.empty() || !folder.StartsWith("/")) return false;
    key = KnownMappings::Key{server, mailbox, folder};
    return true;
}

std::string KeyFields(const KnownMappings::Key& key) {
    return Hex(Utf8(std::get<0>(key))) + " " + Hex(Utf8(std::get<1>(key))) + " " + Hex(Utf8(std::get<2>(key)));
}

wxString Describe(const KnownMappings::Key& key) {
    return "mailbox " + std::get<1>(key) + " of server " + std::get<0>(key) + " to folder " + std::get<2>(key);
}

}  // namespace

KnownMappings::KnownMappings(const wxString& recordPath) : m_recordPath(recordPath) {}

wxString KnownMappings::RecordPath() { return PrivateRecordPath("KnownMappings"); }

std::string KnownMappings::Format(const Record& record) {
    std::string text = std::string(kHeader) + "\n";
    for (const auto& [key, mapping] : record.known) {
        text += "k " + KeyFields(key) + " " + Hex(Utf8(mapping.MailboxName)) + " " + Hex(Encipher(mapping.Password)) +
                "\n";
    }
    for (const Key& key : record.refused) text += "r " + KeyFields(key) + "\n";
    return text;
}

KnownMappings::Record KnownMappings::Parse(const std::string& text) {
    Record record;
    size_t at = text.find('\n');
    // Text whose first line is not exactly the header gives an empty record, the same as a missing
    // record does.
    if (at == std::string::npos || text.compare(0, at, kHeader) != 0) return record;
    for (++at; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::vector<std::string> fields = Fields(text.substr(at, end - at));
        at = end + 1;
        Key key;
        // A refused line has 'r' and the three key fields. A known line has 'k', the key, the
        // mailbox name and the cipher, six fields in all. Any other line is skipped rather than
        // failing the parse.
        if (fields.size() == 4 && fields[0] == "r" && ParseKey(fields, 1, key)) {
            record.refused.insert(key);
            continue;
        }
        DROPWELL::stFolderMapDetails mapping;
        std::string cipher;
        if (fields.size() != 6 || fields[0] != "k" || !ParseKey(fields, 1, key) ||
            !TextField(fields[4], mapping.MailboxName) || !Unhex(fields[5], cipher) ||
            !Decipher(cipher, mapping.Password))
            continue;
        // The folder comes from the key and Status is set to 1. No other mapping field is stored
        // in the record.
        mapping.Folder = std::get<2>(key);
        mapping.Status = 1;
        record.known[key] = mapping;
    }
    return record;
}

void KnownMappings::LoadOnce() {
    // The flag is set before the read, so a failed or missing record is not tried again. An empty
    // path keeps everything in memory.
    if (m_loaded || m_recordPath.empty()) return;
    m_loaded = true;
    std::string text;
    if (!ReadPrivateRecord(m_recordPath, text, kMaxRecordBytes)) {
        if (errno != ENOENT) VEQLOG(Error) << "Unable to read the record of known mappings " << m_recordPath;
        return;
    }
    m_record = Parse(text);
}

void KnownMappings::LogOnce(const Key& key, const wxString& text) {
    // Keyed by mapping only, so whichever message a mapping gets first is the only one logged for
    // it during this object's lifetime.
    if (m_logged.insert(key).second) VEQLOG(Error) << text;
}

void KnownMappings::Follow(std::vector<DROPWELL::stServerFolderMapDetails>& read, const MappingFileOwners& owners) {
    LoadOnce();
    const bool ownFile = owners.mappingFile && FolderOwner::TrustedOwner(*owners.mappingFile);
    const wxString writer =
        owners.mappingFile ? wxString::Format("%lu", static_cast<unsigned long>(*owners.mappingFile)) : "?";
    Record after;
    // From another user's file the record carries over whole. From this user's own file, known and
    // refused are rebuilt from what the file holds.
    if (!ownFile) after = m_record;
    std::set<Key> refusedHere;
    for (size_t index = 0; index < read.size(); ++index) {
        DROPWELL::stServerFolderMapDetails& server = read[index];
        for (auto mapping = server.MappedFolders.begin(); mapping != server.MappedFolders.end();) {
            const Key key{server.NameIP, mapping->first, mapping->second.Folder};
            const auto known = m_record.known.find(key);
            const bool isKnown = known != m_record.known.end();
            // An unknown key is dropped from another user's file; from this user's file, only a
            // key listed as refused is dropped. So when ownFile is false, any mapping kept below
            // is known, and known is valid.
            if (!isKnown && (!ownFile || m_record.refused.count(key))) {
                const wxString source = ownFile ? wxString("came from another user's mapping file")
                                                : "was written by another user (uid " + writer + ")";
                LogOnce(key, "The mapping of " + Describe(key) + " " + source +
                                 " and is not followed; to follow it, remove the mapping in this user's mapping "
                                 "dialog, save, then map it again and save");
                refusedHere.insert(key);
                mapping = server.MappedFolders.erase(mapping);
                continue;
            }
            if (!ownFile) {
                mapping->second = known->second;
            } else {
                // Password files are keyed by the server's index in read; that index stays valid
                // because servers are only removed after the loop.
                const auto password = owners.passwordFiles.find({index, mapping->first});
                if (password == owners.passwordFiles.end() || !FolderOwner::TrustedOwner(password->second)) {
                    // A missing password file is not logged; only one written by another user is.
                    if (password != owners.passwordFiles.end()) {
                        LogOnce(key, "The password file of the mapping of " + Describe(key) +
                                         " was written by another user (uid " +
                                         wxString::Format("%lu", static_cast<unsigned long>(password->second)) +
                                         ") and is not used");
                    }
                    mapping->second.Password = isKnown ? known->second.Password : wxString();
                }
                after.known[key] = mapping->second;
            }
            ++mapping;
        }
    }
    read.erase(std::remove_if(read.begin(), read.end(), [](const auto& s) { return s.MappedFolders.empty(); }),
               read.end());
    // A file of this user's keeps refused only what it still holds; another
    // user's adds what it holds, within bounds.
    after.refused.insert(refusedHere.begin(), refusedHere.end());
    // With kMaxRefused at 4096 and 3 refused here, more than 4099 entries drop back to just those
    // 3.
    if (after.refused.size() > kMaxRefused + refusedHere.size()) after.refused = refusedHere;
    // Whether anything is written is decided by comparing formatted text. m_record takes the new
    // state even if the write then fails.
    const std::string before = Format(m_record), now = Format(after);
    m_record = std::move(after);
    if (now == before || m_recordPath.empty()) return;
    // The whole file is written with mode 0600. A nonzero result is treated as an errno value and
    // logged with strerror.
    const int rc = WriteFileWhole(std::string(m_recordPath.fn_str()), now.data(), now.size(), 0600);
    if (rc != 0) {
        VEQLOG(Error) << "Unable to write the record of known mappings " << m_recordPath << ": "
                      << std::strerror(rc);
    }
}
