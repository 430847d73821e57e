// Which mappings of the shared mapping file the service follows, weighed by
// who wrote the file and the password files, and the record of the known
// mappings on disk (kept across a restart, hostile content skipped).
#include "KnownMappings.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using Servers = std::vector<DROPWELL::stServerFolderMapDetails>;

// Another local user: never this process's user, never root.
const uid_t kOtherUser = 4242;

struct Row {
    const char* server;
    const char* mailbox;
    const char* folder;
    const char* password;
};

Servers File(const std::vector<Row>& rows) {
    Servers servers;
    for (const Row& row : rows) {
        if (servers.empty() || servers.back().NameIP != row.server) {
            servers.emplace_back();
            servers.back().NameIP = row.server;
            servers.back().DisplayName = "Zelto";
        }
        DROPWELL::stFolderMapDetails mapping;
        mapping.MailboxName = row.mailbox;
        mapping.Folder = row.folder;
        mapping.Password = row.password;
        mapping.Status = 1;
        servers.back().MappedFolders[row.mailbox] = mapping;
    }
    return servers;
}

// Who wrote the file: writer for the mapping file, passwordWriter for every
// password file (none read when it is -1).
MappingFileOwners Owners(const Servers& servers, uid_t writer, long passwordWriter) {
    MappingFileOwners owners;
    owners.mappingFile = writer;
    for (size_t index = 0; index < servers.size(); ++index) {
        for (const auto& [id, mapping] : servers[index].MappedFolders) {
            if (passwordWriter >= 0) owners.passwordFiles[{index, id}] = static_cast<uid_t>(passwordWriter);
        }
    }
    return owners;
}

// "server mailbox folder password" of each mapping followed.
std::vector<std::string> Followed(KnownMappings& known, const std::vector<Row>& rows, uid_t writer,
                                  long passwordWriter) {
    Servers servers = File(rows);
    known.Follow(servers, Owners(servers, writer, passwordWriter));
    std::vector<std::string> out;
    for (const auto& server : servers) {
        EXPECT_FALSE(server.MappedFolders.empty()) << "a server without mappings stays: " << server.NameIP;
        for (const auto& [id, mapping] : server.MappedFolders) {
            out.push_back(std::string((server.NameIP + " " + id + " " + mapping.Folder + " " + mapping.Password)
                                          .utf8_str()));
        }
    }
    return out;
}

using Lines = std::vector<std::string>;

const Row kMine{"127.0.0.1", "Scans", "/home/me/Scans", "secret"};
const Row kTheirs{"127.0.0.2", "Invoices", "/home/me/Scans", ""};
const Row kMineElsewhere{"127.0.0.1", "Scans", "/home/me/Other", "secret"};

TEST(KnownMappings, AFileOfThisUsersOrRootsIsFollowedWhole) {
    for (uid_t writer : {::geteuid(), uid_t(0)}) {
        KnownMappings known;
        EXPECT_EQ(Followed(known, {kMine, kTheirs}, writer, writer),
                  (Lines{"127.0.0.1 Scans /home/me/Scans secret", "127.0.0.2 Invoices /home/me/Scans "}))
            << "writer " << writer;
    }
}

TEST(KnownMappings, AnotherUsersFileGivesOnlyTheKnownMappings) {
    KnownMappings known;
    Followed(known, {kMine}, ::geteuid(), ::geteuid());
    // Their controller to my folder, my mailbox to another folder, my mapping
    // with their password: only my mapping as I saved it is followed.
    EXPECT_EQ(Followed(known, {{"127.0.0.1", "Scans", "/home/me/Scans", "theirs"}, kTheirs}, kOtherUser, kOtherUser),
              Lines{"127.0.0.1 Scans /home/me/Scans secret"});
    EXPECT_EQ(Followed(known, {kMineElsewhere}, kOtherUser, kOtherUser), Lines{});
    // Nothing known at all: nothing of theirs is followed.
    KnownMappings fresh;
    EXPECT_EQ(Followed(fresh, {kMine, kTheirs}, kOtherUser, kOtherUser), Lines{});
}

// My dialog writes back what it read, their mapping too: it stays refused
// until a file of mine goes without it.
TEST(KnownMappings, ARefusedMappingIsNotTakenOverByMyNextSave) {
    KnownMappings known;
    Followed(known, {kMine}, ::geteuid(), ::geteuid());
    EXPECT_EQ(Followed(known, {kMine, kTheirs}, kOtherUser, kOtherUser),
              Lines{"127.0.0.1 Scans /home/me/Scans secret"});
    EXPECT_EQ(Followed(known, {kMine, kTheirs}, ::geteuid(), ::geteuid()),
              Lines{"127.0.0.1 Scans /home/me/Scans secret"});
    EXPECT_EQ(Followed(known, {kMine}, ::geteuid(), ::geteuid()), Lines{"127.0.0.1 Scans /home/me/Scans secret"});
    EXPECT_EQ(Followed(known, {kMine, kTheirs}, ::geteuid(), ::geteuid()),
              (Lines{"127.0.0.1 Scans /home/me/Scans secret", "127.0.0.2 Invoices /home/me/Scans "}));
}

// A mapping removed by my own save is no longer known.
TEST(KnownMappings, MyFileDecidesWhatIsKnown) {
    KnownMappings known;
    Followed(known, {kMine}, ::geteuid(), ::geteuid());
    Followed(known, {kMineElsewhere}, ::geteuid(), ::geteuid());
    EXPECT_EQ(Followed(known, {kMine, kMineElsewhere}, kOtherUser, kOtherUser),
              Lines{"127.0.0.1 Scans /home/me/Other secret"});
}

TEST(KnownMappings, APasswordFileOfAnotherUserIsNotUsed) {
    const struct {
        const char* what;
        bool knownBefore;
        long passwordWriter;
        const char* expected;
    } cases[] = {
        {"mine, new", false, long(::geteuid()), "new"},
        {"mine, known", true, long(::geteuid()), "new"},
        {"root's", true, 0, "new"},
        {"theirs, known", true, long(kOtherUser), "secret"},
        {"theirs, new", false, long(kOtherUser), ""},
        {"removed, known", true, -1, "secret"},
    };
    for (const auto& c : cases) {
        KnownMappings known;
        if (c.knownBefore) Followed(known, {kMine}, ::geteuid(), ::geteuid());
        const Row changed{"127.0.0.1", "Scans", "/home/me/Scans", "new"};
        Servers servers = File({changed});
        MappingFileOwners owners = Owners(servers, ::geteuid(), c.passwordWriter);
        if (c.passwordWriter < 0) servers[0].MappedFolders.begin()->second.Password.clear();
        known.Follow(servers, owners);
        ASSERT_EQ(servers.size(), 1u) << c.what;
        EXPECT_EQ(servers[0].MappedFolders.begin()->second.Password, c.expected) << c.what;
    }
}

TEST(KnownMappings, TheRecordHoldsAcrossARestartAndIsThisUsersOwn) {
    veqtest::TempDir box;
    const std::string record = box / "KnownMappings.txt";
    {
        KnownMappings known(wxString::FromUTF8(record));
        Followed(known, {kMine}, ::geteuid(), ::geteuid());
    }
    struct stat info {};
    ASSERT_EQ(::stat(record.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(veqtest::ReadFile(record).find("secret"), std::string::npos) << "no plain password on disk";
    {
        KnownMappings known(wxString::FromUTF8(record));
        EXPECT_EQ(Followed(known, {kMine, kTheirs}, kOtherUser, kOtherUser),
                  Lines{"127.0.0.1 Scans /home/me/Scans secret"});
    }
    // A record planted as a link to a file that names their mapping is not read.
    const std::string planted = box / "planted.txt";
    KnownMappings::Record theirs;
    theirs.known[{"127.0.0.2", "Invoices", "/home/me/Scans"}] = DROPWELL::stFolderMapDetails{};
    veqtest::WriteFile(planted, KnownMappings::Format(theirs));
    ASSERT_EQ(::unlink(record.c_str()), 0);
    ASSERT_EQ(::symlink(planted.c_str(), record.c_str()), 0);
    KnownMappings known(wxString::FromUTF8(record));
    EXPECT_EQ(Followed(known, {kTheirs}, kOtherUser, kOtherUser), Lines{});
}

TEST(KnownMappings, AHostileRecordGivesOnlyItsWellFormedLines) {
    KnownMappings::Record record;
    DROPWELL::stFolderMapDetails mapping;
    mapping.MailboxName = "Scans";
    mapping.Password = wxString::FromUTF8("pässword");
    record.known[{"127.0.0.1", "Scans", "/home/me/Scans"}] = mapping;
    record.refused.insert({"127.0.0.2", "Invoices", "/home/me/Scans"});
    const std::string good = KnownMappings::Format(record);
    const std::string text = good + "k zz\n" + "r 00 00\n" + "k 3132 3132 2f61 00 00 zz\n" + "r 3132 3132 6e6f\n" +
                             std::string(100, 'x') + "\n\n";
    const KnownMappings::Record read = KnownMappings::Parse(text);
    EXPECT_EQ(KnownMappings::Format(read), good);
    ASSERT_EQ(read.known.size(), 1u);
    EXPECT_EQ(read.known.begin()->second.Password, wxString::FromUTF8("pässword"));
    EXPECT_TRUE(KnownMappings::Parse("another header\n" + good.substr(good.find('\n') + 1)).known.empty());
}

}  // namespace
