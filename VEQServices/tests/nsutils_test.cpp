/*
 * Tests the VEQNSUtils helpers against real files, environment variables, locales and child
 * processes. It covers folder icons set and read back without writing into the folder, date and
 * time texts that follow the process's zone and locale, the metric-system flag, key lookups in XML
 * property lists, bundle versions, URL reachability and the preferred language tag. Tests that
 * change process-wide state, such as the time zone, the locale, the staged root or a seccomp
 * filter, do so inside ExpectInChild or RunInChild, so later tests keep their own state. The
 * reachability probes also run under a filter that kills the process on any socket, connect or
 * send call.
 */
#include <dirent.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <locale.h>
#include <signal.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "ServicesTestSupport.h"
#include "VEQNSUtils.h"

namespace {

::testing::Environment* const s_wx = ::testing::AddGlobalTestEnvironment(new servicestest::WxEnvironment);

using servicestest::ExpectInChild;
using servicestest::HasLocale;
using servicestest::UseTimeZone;

// Handing this generic folder icon to FolderSetIcon clears a custom icon rather than setting one,
// as the tests below expect.
const char* const kGenericIcon = "/System/Library/CoreServices/CoreTypes.bundle/Contents/Resources/GenericFolderIcon.icns";

// Lists a folder's entries apart from "." and ".."; an unreadable folder gives none.
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(dir);
    }
    return names;
}

// A folder to mark and two icon files.
class FolderIconTest : public ::testing::Test {
protected:
    veqtest::TempDir folder;
    veqtest::TempDir icons;
    // These initialisers use icons, so icons must stay declared before them.
    std::string okIcon = icons / "veq_ok.icns";
    std::string warningIcon = icons / "veq_warning.icns";

    // Only the icon files are written; the folder under test starts empty.
    void SetUp() override {
        veqtest::WriteFile(okIcon, "ok icon");
        veqtest::WriteFile(warningIcon, "warning icon");
    }
};

TEST_F(FolderIconTest, IconSetOnAFolderCanBeReadBack) {
    // A fresh folder has no custom icon, and that reads back as an empty path.
    EXPECT_EQ(VEQNSUtils::GetFolderIcon(folder.Path()), "");
    EXPECT_TRUE(VEQNSUtils::FolderSetIcon(folder.Path(), okIcon));
    EXPECT_EQ(VEQNSUtils::GetFolderIcon(folder.Path()), okIcon);
    EXPECT_TRUE(VEQNSUtils::FolderSetIcon(folder.Path(), warningIcon));
    EXPECT_EQ(VEQNSUtils::GetFolderIcon(folder.Path()), warningIcon);
    EXPECT_TRUE(Entries(folder.Path()).empty()) << "nothing is written inside the folder";
}

TEST_F(FolderIconTest, GenericIconClearsTheCustomIcon) {
    ASSERT_TRUE(VEQNSUtils::FolderSetIcon(folder.Path(), okIcon));
    EXPECT_TRUE(VEQNSUtils::FolderSetIcon(folder.Path(), kGenericIcon));
    EXPECT_EQ(VEQNSUtils::GetFolderIcon(folder.Path()), "");
    EXPECT_TRUE(VEQNSUtils::FolderSetIcon(folder.Path(), kGenericIcon)) << "a folder without a custom icon";
    EXPECT_TRUE(Entries(folder.Path()).empty());
}

TEST_F(FolderIconTest, GenericIconUnderTheRootClearsTheCustomIconToo) {
    servicestest::OwnRoot root;
    const std::string path = folder.Path();
    const std::string ok = okIcon;
    root.ExpectInChild([&] {
        ASSERT_TRUE(VEQNSUtils::FolderSetIcon(path, ok));
        // Inside the staged root, the generic icon sits below the root, and that mapped path must
        // clear the icon just as the bare path does outside.
        EXPECT_TRUE(VEQNSUtils::FolderSetIcon(path, root.UnderRoot(kGenericIcon)));
        EXPECT_EQ(VEQNSUtils::GetFolderIcon(path), "");
    });
}

TEST_F(FolderIconTest, UnreadableIconFailsAndLeavesNoCustomIcon) {
    // A missing file and a folder are both unreadable as icons; each pass first sets a good icon
    // so the effect of the failure is visible.
    for (const std::string& bad : {icons / "missing.icns", icons.Path()}) {
        ASSERT_TRUE(VEQNSUtils::FolderSetIcon(folder.Path(), okIcon));
        EXPECT_FALSE(VEQNSUtils::FolderSetIcon(folder.Path(), bad)) << bad;
        // A failed set leaves no custom icon at all, not even the earlier one.
        EXPECT_EQ(VEQNSUtils::GetFolderIcon(folder.Path()), "") << bad;
    }
}

TEST_F(FolderIconTest, MissingFolderFails) {
    // A missing folder fails both for setting an icon and for clearing one, and reads back as
    // having none.
    EXPECT_FALSE(VEQNSUtils::FolderSetIcon(folder / "gone", okIcon));
    EXPECT_FALSE(VEQNSUtils::FolderSetIcon(folder / "gone", kGenericIcon));
    EXPECT_EQ(VEQNSUtils::GetFolderIcon(folder / "gone"), "");
}

// The result goes to the system's log, never to the terminal the program
// was started from, where bare "Veqora[63] 1" lines puzzled users.
TEST_F(FolderIconTest, TheResultStaysOffTheTerminal) {
    const std::string path = folder.Path();
    const std::string ok = okIcon;
    // Runs in a child whose output is captured, with one success and one failure so that both
    // kinds of result get their chance to reach the output.
    veqtest::ChildResult result = veqtest::RunInChild([&] {
        const bool set = VEQNSUtils::FolderSetIcon(path, ok);
        const bool missing = VEQNSUtils::FolderSetIcon(path + "/gone", ok);
        // 0 only when the set succeeded and the call on the missing folder failed.
        return set && !missing ? 0 : 1;
    });
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "");
}

// One instant in one zone and locale, with the three texts expected for it.
struct RenderingCase {
    const char* zone;
    const char* locale;
    unsigned long seconds;
    const char* dateTime;
    const char* time;
    const char* date;
};

void ExpectRenderings(const RenderingCase& c) {
    // The zone and locale are process-wide, so they are set inside the child and the parent keeps
    // its own.
    ExpectInChild([&c] {
        UseTimeZone(c.zone);
        ASSERT_NE(setlocale(LC_ALL, c.locale), nullptr) << c.locale;
        EXPECT_EQ(VEQNSUtils::FormatDateTime(c.seconds), wxString::FromUTF8(c.dateTime)) << c.zone << " " << c.locale;
        EXPECT_EQ(VEQNSUtils::FormatTime(c.seconds), wxString::FromUTF8(c.time)) << c.zone << " " << c.locale;
        EXPECT_EQ(VEQNSUtils::FormatDate(c.seconds), wxString::FromUTF8(c.date)) << c.zone << " " << c.locale;
    });
}

TEST(DateRenderings, FollowTheProcessTimeZone) {
    // "XXX-1" is a POSIX zone rule one hour east of UTC, because its sign is inverted, so epoch 0
    // shows 01:00. New York is five hours behind, which gives 19:00 on the previous day.
    // 1577880000 is 1577836800, midnight on the new year of 2020, plus 43200 seconds, which is
    // noon.
    const RenderingCase cases[] = {
        {"UTC", "C", 0, "01/01/70 00:00:00", "00:00:00", "01/01/70"},
        {"XXX-1", "C", 0, "01/01/70 01:00:00", "01:00:00", "01/01/70"},
        {"America/New_York", "C", 0, "12/31/69 19:00:00", "19:00:00", "12/31/69"},
        {"UTC", "C", 1577880000, "01/01/20 12:00:00", "12:00:00", "01/01/20"},
    };
    for (const RenderingCase& c : cases) ExpectRenderings(c);
}

TEST(DateRenderings, FollowTheProcessLocale) {
    const RenderingCase cases[] = {
        {"UTC", "en_US.UTF-8", 0, "01/01/1970 12:00:00 AM", "12:00:00 AM", "01/01/1970"},
        {"UTC", "de_DE.UTF-8", 0, "01.01.1970 00:00:00", "00:00:00", "01.01.1970"},
        {"UTC", "fr_FR.UTF-8", 0, "01/01/1970 00:00:00", "00:00:00", "01/01/1970"},
        {"UTC", "ja_JP.UTF-8", 0, "1970年01月01日 00時00分00秒", "00時00分00秒", "1970年01月01日"},
    };
    for (const RenderingCase& c : cases) {
        // A locale the system lacks counts as a failure rather than a skip, so a machine without
        // it cannot pass silently.
        if (!HasLocale(c.locale)) {
            ADD_FAILURE() << c.locale << " is missing; scripts/setup generates it";
            continue;
        }
        ExpectRenderings(c);
    }
}

TEST(DateRenderings, TimeBeyondTheCalendarGivesTheEmptyText) {
    // The three values sit at and past the top of a signed long, and each must give the empty text
    // rather than a wrapped date.
    for (unsigned long seconds : {ULONG_MAX, static_cast<unsigned long>(LONG_MAX), static_cast<unsigned long>(LONG_MAX) + 1}) {
        EXPECT_EQ(VEQNSUtils::FormatDateTime(seconds), "") << seconds;
        EXPECT_EQ(VEQNSUtils::FormatTime(seconds), "") << seconds;
        EXPECT_EQ(VEQNSUtils::FormatDate(seconds), "") << seconds;
    }
}

TEST(MetricSystem, FollowsTheLocalesMeasurement) {
    // The C locale counts as metric; of these, only the US locale does not.
    const std::pair<const char*, bool> cases[] = {
        {"C", true}, {"en_US.UTF-8", false}, {"de_DE.UTF-8", true}, {"fr_FR.UTF-8", true},
    };
    for (const auto& c : cases) {
        if (!HasLocale(c.first)) {
            ADD_FAILURE() << c.first << " is missing; scripts/setup generates it";
            continue;
        }
        // Only LC_MEASUREMENT is set, in a child, so the answer must come from that category
        // alone.
        ExpectInChild([&c] {
            ASSERT_NE(setlocale(LC_MEASUREMENT, c.first), nullptr);
            EXPECT_EQ(VEQNSUtils::IsMetricSystem(), c.second) << c.first;
        });
    }
}

// Exercises the reader with character references, spaces around an integer, booleans, a date,
// data, an array, an empty string, a comment, nested dictionaries and a key given twice.
const char* const kPlist = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
    <key>CFBundleShortVersionString</key>
    <string>10.0.0</string>
    <key>Name</key>
    <string>Fran&#231;ais &amp; more</string>
    <key>Count</key>
    <integer> 42 </integer>
    <key>Ratio</key>
    <real>1.5</real>
    <key>Flag</key>
    <true/>
    <key>Off</key>
    <false/>
    <key>When</key>
    <date>2020-01-01T12:00:00Z</date>
    <key>Blob</key>
    <data>AAEC</data>
    <key>List</key>
    <array><string>a</string></array>
    <key>Empty</key>
    <string/>
    <!-- a comment between members -->
    <key>Outer</key>
    <dict>
        <key>Inner</key>
        <string>deep</string>
        <key>Deeper</key>
        <dict><key>Leaf</key><string>leaf</string></dict>
    </dict>
    <key>Twice</key>
    <string>first</string>
    <key>Twice</key>
    <string>second</string>
</dict>
</plist>
)";

class PropertyListTest : public ::testing::Test {
protected:
    veqtest::TempDir folder;
    // This initialiser uses folder, so folder must stay declared first.
    std::string plist = folder / "Info.plist";

    void SetUp() override { veqtest::WriteFile(plist, kPlist); }

    // Writes a file into the fixture's folder and returns its path.
    std::string WriteFile(const char* name, const std::string& content) const {
        veqtest::WriteFile(folder / name, content);
        return folder / name;
    }
};

TEST_F(PropertyListTest, KeyPathsFindValuesBelowTheParentKeyPath) {
    struct Case {
        const char* key;
        const char* parent;
        const char* expected;
    };
    // Traced: "Outer.Inner" with no parent and "Inner" under "Outer" both reach "deep". Scalars
    // read as text, so the integer becomes "42" with its spaces trimmed and true becomes "1".
    // Data, arrays and dictionaries give "". A key given twice yields its last value. A parent
    // that is missing or is a string gives "".
    const Case cases[] = {
        {"CFBundleShortVersionString", "", "10.0.0"},
        {"Name", "", "Français & more"},
        {"Count", "", "42"},
        {"Ratio", "", "1.5"},
        {"Flag", "", "1"},
        {"Off", "", "0"},
        {"When", "", "2020-01-01T12:00:00Z"},
        {"Blob", "", ""},
        {"List", "", ""},
        {"Empty", "", ""},
        {"Outer", "", ""},
        {"Outer.Inner", "", "deep"},
        {"Inner", "Outer", "deep"},
        {"Leaf", "Outer.Deeper", "leaf"},
        {"Deeper.Leaf", "Outer", "leaf"},
        {"Twice", "", "second"},
        {"Missing", "", ""},
        {"Inner", "Missing", ""},
        {"Inner", "Name", ""},
        {"Name.Part", "", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VEQNSUtils::GetValueForKeyInPlist(plist, c.key, c.parent), wxString::FromUTF8(c.expected))
            << c.parent << " / " << c.key;
    }
}

TEST_F(PropertyListTest, FilesThatAreNoDictionaryGiveNothing) {
    // Each entry fails differently: no file, no content, plain text, markup of another kind, an
    // array at the root, a key with no value, and a folder.
    const std::string files[] = {
        folder / "missing.plist",
        WriteFile("empty.plist", ""),
        WriteFile("text.plist", "CFBundleShortVersionString = 1.0"),
        WriteFile("html.plist", "<html><body>CFBundleShortVersionString</body></html>"),
        WriteFile("array.plist", "<plist version=\"1.0\"><array><string>CFBundleShortVersionString</string></array></plist>"),
        WriteFile("broken.plist", "<plist version=\"1.0\"><dict><key>CFBundleShortVersionString</key></dict></plist>"),
        folder.Path(),
    };
    for (const std::string& file : files) {
        EXPECT_EQ(VEQNSUtils::GetValueForKeyInPlist(file, "CFBundleShortVersionString", ""), "") << file;
    }
}

// A bundle folder with an information list holding the given members.
std::string MakeBundle(const std::string& path, const std::string& members, bool flat = false) {
    // A bundle keeps Info.plist in Contents, while a flat one keeps it at the top.
    std::string command = "mkdir -p '" + path + (flat ? "" : "/Contents") + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    veqtest::WriteFile(path + (flat ? "/Info.plist" : "/Contents/Info.plist"),
                       "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>" + members + "</dict></plist>");
    return path;
}

TEST(BundleVersion, IsTheShortVersionStringOfTheBundlesInformation) {
    veqtest::TempDir folder;
    const std::string version = "<key>CFBundleShortVersionString</key><string>2.3.4</string>";
    const std::string app = MakeBundle(folder / "Tool.app", version);
    EXPECT_EQ(VEQNSUtils::GetVersion(app), "2.3.4");
    // A trailing slash on the bundle path finds the same list.
    EXPECT_EQ(VEQNSUtils::GetVersion(app + "/"), "2.3.4");
    EXPECT_EQ(VEQNSUtils::GetVersion(MakeBundle(folder / "Flat.bundle", version, true)), "2.3.4");
    // A missing key and an integer where a string is expected both give "".
    EXPECT_EQ(VEQNSUtils::GetVersion(MakeBundle(folder / "NoVersion.app", "<key>CFBundleName</key><string>x</string>")), "");
    EXPECT_EQ(VEQNSUtils::GetVersion(
                  MakeBundle(folder / "Number.app", "<key>CFBundleShortVersionString</key><integer>2</integer>")),
              "");
    EXPECT_EQ(VEQNSUtils::GetVersion(folder / "Missing.app"), "");
    // A folder with no Info.plist gives "".
    EXPECT_EQ(VEQNSUtils::GetVersion(folder.Path()), "");
}

TEST(BundleVersion, ApplicationVersionComesFromTheStagedMainBundle) {
    servicestest::OwnRoot root;
    // The child runs once before the bundle is staged under the root and once after, and only the
    // second run finds a version.
    root.ExpectInChild([] { EXPECT_EQ(VEQNSUtils::GetApplicationVersion(), ""); });
    MakeBundle(root.UnderRoot("/Applications/Zelto/Veqora.app"),
               "<key>CFBundleShortVersionString</key><string>10.0.0</string>");
    root.ExpectInChild([] { EXPECT_EQ(VEQNSUtils::GetApplicationVersion(), "10.0.0"); });
}

TEST(Reachability, LoopbackIsUpAndTextWithoutAHostIsNot) {
    // Loopback hosts count as up; text with no host, a space in the host, a non-numeric port, no
    // scheme or an unclosed bracket does not.
    const std::pair<const char*, bool> cases[] = {
        {"http://127.0.0.1", true},     {"http://localhost:8080/status", true}, {"http://[::1]/", true},
        {"http://127.1.2.3", true},     {"", false},                            {"not a url", false},
        {"http://", false},             {"http://bad host/", false},            {"http://host:port/", false},
        {"//www.example.com", false},   {"http://[::1/", false},
    };
    for (const auto& c : cases) EXPECT_EQ(VEQNSUtils::CheckForInternet(c.first), c.second) << c.first;
}

// Makes every later socket, connect or send call of this process kill it.
bool ForbidNetworkCalls() {
#if defined(__x86_64__)
    const unsigned int arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    const unsigned int arch = AUDIT_ARCH_AARCH64;
#else
    // On any other architecture no filter is installed, and the caller skips.
    return false;
#endif
    // The filter loads the architecture and allows every call when it differs from the one built
    // for. Otherwise it loads the call number, and each of the five network calls jumps past the
    // remaining tests and the first ALLOW to the final KILL_PROCESS, while any other call reaches
    // ALLOW.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_socket, 5, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_connect, 4, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_sendto, 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_sendmsg, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_sendmmsg, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    // An unprivileged process must set PR_SET_NO_NEW_PRIVS before the kernel lets it install a
    // seccomp filter.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
    return prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// The status a child returns when it could not install the filter, distinct from its 0 and 1
// results.
constexpr int kNoFilter = 77;

TEST(Reachability, ProbesAreAnsweredWithoutAnyNetworkCall) {
    // The guard itself: a socket call after it ends the process.
    veqtest::ChildResult control = veqtest::RunInChild([] {
        if (!ForbidNetworkCalls()) return kNoFilter;
        socket(AF_INET, SOCK_DGRAM, 0);
        return 0;
    });
    // Without filter support the guarded test cannot run, so it is skipped.
    if (control.exited && control.status == kNoFilter) GTEST_SKIP() << "seccomp filters are not available here";
    // With the filter in place, the socket call ends the child through SIGSYS, so the child must
    // not exit normally.
    ASSERT_FALSE(control.exited) << control.output;
    ASSERT_EQ(control.status, SIGSYS);

    veqtest::TempDir folder;
    veqtest::WriteFile(folder / "Info.plist", kPlist);
    const std::string plist = folder / "Info.plist";
    // The probes run under the same filter, so reaching the return proves none of them created a
    // socket, connected or sent.
    veqtest::ChildResult probe = veqtest::RunInChild([&plist] {
        if (!ForbidNetworkCalls()) return kNoFilter;
        // Only their returning is checked here, not their answers.
        VEQNSUtils::IsInternetConnectionAvailable();
        VEQNSUtils::CheckForInternet("http://www.example.com");
        VEQNSUtils::CheckForInternet("https://10.0.0.5:8443/");
        // The property list names its DTD by URL; it is not fetched.
        return VEQNSUtils::GetValueForKeyInPlist(plist, "CFBundleShortVersionString", "") == "10.0.0" ? 0 : 1;
    });
    // A child killed by the filter has not exited.
    EXPECT_TRUE(probe.exited) << "a network call was made";
    EXPECT_EQ(probe.status, 0) << probe.output;
}

// The four variables in the order they take precedence, then the tag expected.
struct LanguageCase {
    const char* language;  // LANGUAGE
    const char* all;       // LC_ALL
    const char* messages;  // LC_MESSAGES
    const char* lang;      // LANG
    const char* expected;
};

TEST(PreferredLanguage, IsTheFirstSetVariableAsALanguageTag) {
    // Traced: LANGUAGE "pt_BR:en" wins over LC_ALL and gives its first entry as "pt-BR"; an empty
    // LANGUAGE is passed over for LANG "it". Encodings and "@" modifiers are dropped. Chinese
    // gains a script from its region, Hans for CN and SG and Hant for TW, HK and MO. C, C.UTF-8
    // and POSIX give "", and an LC_ALL of C.UTF-8 does so even with LANG set.
    const LanguageCase cases[] = {
        {nullptr, nullptr, nullptr, nullptr, ""},
        {nullptr, nullptr, nullptr, "fr_CA.UTF-8", "fr-CA"},
        {nullptr, nullptr, "de_DE@euro", "fr_FR", "de-DE"},
        {nullptr, "ja_JP.UTF-8", "de_DE", "fr_FR", "ja-JP"},
        {"pt_BR:en", "ja_JP.UTF-8", nullptr, nullptr, "pt-BR"},
        {"", nullptr, nullptr, "it", "it"},
        {nullptr, nullptr, nullptr, "zh_CN.GB2312", "zh-Hans-CN"},
        {nullptr, nullptr, nullptr, "zh_SG", "zh-Hans-SG"},
        {nullptr, nullptr, nullptr, "zh_TW.UTF-8", "zh-Hant-TW"},
        {nullptr, nullptr, nullptr, "zh_HK", "zh-Hant-HK"},
        {nullptr, nullptr, nullptr, "zh_MO", "zh-Hant-MO"},
        {nullptr, nullptr, nullptr, "zh", "zh"},
        {nullptr, nullptr, nullptr, "sr_RS@latin", "sr-RS"},
        {nullptr, nullptr, nullptr, "C", ""},
        {nullptr, "C.UTF-8", nullptr, "fr_FR", ""},
        {nullptr, nullptr, nullptr, "POSIX", ""},
    };
    for (const LanguageCase& c : cases) {
        // Each variable is scoped to this pass, so every case sets all four afresh.
        veqtest::ScopedEnv language("LANGUAGE", c.language);
        veqtest::ScopedEnv all("LC_ALL", c.all);
        veqtest::ScopedEnv messages("LC_MESSAGES", c.messages);
        veqtest::ScopedEnv lang("LANG", c.lang);
        EXPECT_EQ(VEQNSUtils::GetSystemLanguage(), c.expected)
            << (c.language ? c.language : "-") << " " << (c.all ? c.all : "-") << " "
            << (c.messages ? c.messages : "-") << " " << (c.lang ? c.lang : "-");
    }
}

}  // namespace
