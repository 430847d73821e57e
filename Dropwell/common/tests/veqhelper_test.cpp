// The store's folders, password-file names, write probes, the temporary
// folder and folder icons.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

#include "StoreTestSupport.h"
#include "VEQHelper.h"
#include "VEQNSUtils.h"

using namespace storetest;

namespace {

// Converts to a UTF-8 std::string, so that wx paths can be compared with the test's std::string
// paths and passed to stat and lstat.
std::string Utf8(const wxString& text) { return std::string(text.utf8_str()); }

// Each case checks the folder is under ConfigDir(), exists as a directory, and has mode bits
// exactly 0777; the 07777 mask also requires the setuid, setgid and sticky bits to be clear.
TEST(VEQHelper, StoreFoldersAreMadeSharedUnderTheConfigurationFolder) {
    struct Case {
        bool mapping;
        const char* name;
    } cases[] = {{true, "Dropwell"}, {false, "DWP"}};
    for (const Case& c : cases) {
        wxString folder;
        VEQHelper::GetPasswordFilePath(folder, c.mapping);
        EXPECT_EQ(Utf8(folder), ConfigDir() + c.name);
        struct stat info;
        ASSERT_EQ(stat(Utf8(folder).c_str(), &info), 0) << c.name;
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 07777, 0777u) << c.name;
    }
}

// The cases show the rule: only the part of id after its last "/" is kept, and a "/" in nameIP
// becomes "_". So "a/b/c" gives "c", and "ends/" leaves nothing, which gives "VEQ_h_.dwp".
TEST(VEQHelper, PasswordFileNames) {
    struct Case {
        const char* nameIP;
        const char* id;
        const char* expected;
    } cases[] = {
        {"10.0.0.5", "a/b/c", "VEQ_10.0.0.5_c.dwp"},
        {"10.0.0.5", "plain", "VEQ_10.0.0.5_plain.dwp"},
        {"host/name", "c", "VEQ_host_name_c.dwp"},
        {"h", "ends/", "VEQ_h_.dwp"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VEQHelper::PasswordFileName(c.nameIP, c.id), c.expected) << c.nameIP << " " << c.id;
}

// A writable folder must be left empty after the probe, so the probe removes its own file.
TEST(VEQHelper, WriteProbe) {
    veqtest::TempDir folder;
    EXPECT_TRUE(VEQHelper::IsDirWritable(wxString::FromUTF8(folder.Path())));
    EXPECT_TRUE(veqtest::FolderEntries(folder.Path()).empty()) << "the probe file was left behind";

    const std::string missing = folder / "missing";
    // The missing folder is probed in a child, and the parent checks its exit status and the log;
    // the logged path shows that the probe file's name begins with "VEQTest" inside the probed
    // folder.
    const veqtest::ChildResult child = veqtest::RunInChild([missing] {
        return VEQHelper::IsDirWritable(wxString::FromUTF8(missing)) ? 1 : 0;
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.status, 0);
    EXPECT_TRUE(Logged("IsOpened() failed : " + missing + "/VEQTest"));

    // The quiet probe logs nothing and leaves the reason in errno.
    const std::string quietMissing = folder / "quiet";
    // Passing false selects the quiet probe. Exit status 1 means it took a missing folder for
    // writable; status 2 means errno was not ENOENT.
    const veqtest::ChildResult quiet = veqtest::RunInChild([quietMissing] {
        if (VEQHelper::IsDirWritable(wxString::FromUTF8(quietMissing), false)) return 1;
        return errno == ENOENT ? 0 : 2;
    });
    ASSERT_TRUE(quiet.exited);
    EXPECT_EQ(quiet.status, 0) << "1: taken for writable, 2: errno does not say why";
    EXPECT_FALSE(Logged(quietMissing));

    // The probe's file is known by its name, so that watchers of the folder can pass it by.
    for (const char* name : {"VEQTest1569428121.tmp", "VEQTest1569428121_3.tmp"}) {
        EXPECT_TRUE(VEQHelper::IsProbeFileName(name)) << name;
    }
    // These are refused: an upper-case extension, no "VEQTest" prefix, and "VEQTest" that is not
    // at the start.
    for (const char* name : {"Scan.tmp", "VEQTest1569428121.PDF", "MyVEQTest1.tmp"}) {
        EXPECT_FALSE(VEQHelper::IsProbeFileName(name)) << name;
    }
}

// The returned path ends with "/" and must be private to the user (mode 0700).
TEST(VEQHelper, TemporaryFolderIsMade) {
    const wxString folder = VEQHelper::GetTempDir();
    EXPECT_EQ(Utf8(folder), veqtest::SandboxDir() + "/VEQ6/");
    struct stat info;
    ASSERT_EQ(stat(Utf8(folder).c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// The temporary folder holds staged scans: what stands at its name in a shared
// temporary folder is used only when it is a real folder of this user's.
TEST(VEQHelper, TemporaryFolderIsNeverOneAnotherUserCouldReach) {
    const std::string usual = veqtest::SandboxDir() + "/VEQ6";
    const std::string elsewhere = veqtest::SandboxDir() + "/elsewhere";
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0777), 0);
    const struct Case {
        const char* what;
        // A plant that returns false skips its case. The case with another user's folder needs
        // root, because only root can chown to uid 65534.
        std::function<bool()> plant;  // false: the case cannot be set up here
        bool usualKept;
    } cases[] = {
        {"our folder left open by an earlier version", [&] { return mkdir(usual.c_str(), 0755) == 0; }, true},
        {"a link to another folder", [&] { return symlink(elsewhere.c_str(), usual.c_str()) == 0; }, false},
        {"a file", [&] { veqtest::WriteFile(usual, "x"); return true; }, false},
        {"another user's folder",
         [&] { return geteuid() == 0 && mkdir(usual.c_str(), 0777) == 0 && chown(usual.c_str(), 65534, 65534) == 0; },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with nothing at the usual name.
        ASSERT_EQ(system(("rm -rf '" + usual + "'").c_str()), 0);
        if (!c.plant()) continue;
        const std::string chosenFile = veqtest::SandboxDir() + "/chosen";
        // GetTempDir runs in a child, and the chosen path comes back through a file, since the
        // child's memory is not shared with the test.
        const veqtest::ChildResult child = veqtest::RunInChild([&] {
            veqtest::WriteFile(chosenFile, Utf8(VEQHelper::GetTempDir()));
            return 0;
        });
        ASSERT_TRUE(child.exited && child.status == 0) << child.output;
        const std::string chosen = veqtest::ReadFile(chosenFile);
        struct stat info;
        // lstat is used so that a link at the chosen path is seen as a link, not as the folder it
        // points to.
        ASSERT_EQ(lstat(chosen.c_str(), &info), 0) << chosen;
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_uid, geteuid());
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        if (c.usualKept) {
            EXPECT_EQ(chosen, usual + "/");
        } else {
            // When the usual name is refused, the chosen folder is a sibling whose name is the
            // usual one plus "-" and more.
            EXPECT_EQ(chosen.rfind(usual + "-", 0), 0u) << chosen;
        }
        // The folder the link pointed to must still be empty, so nothing was made through the
        // link.
        EXPECT_EQ(system(("test -z \"$(ls -A '" + elsewhere + "')\"").c_str()), 0) << "the link was followed";
        // Removing the chosen folder keeps it from affecting the next case.
        ASSERT_EQ(system(("rm -rf '" + chosen + "'").c_str()), 0);
    }
}

// A stand-in folder is the process's own: released, it goes when it is empty
// and stays when something is still in it; the usual folder always stays.
TEST(VEQHelper, AReleasedStandInFolderGoesWhenEmpty) {
    const std::string usual = veqtest::SandboxDir() + "/VEQ6";
    const struct Case {
        const char* what;
        bool standIn;    // "VEQ6" is a link, so a stand-in is made
        bool leaveFile;  // something is left inside at the release
        bool gone;
    } cases[] = {
        {"the usual folder", false, false, false},
        {"an empty stand-in", true, false, true},
        {"a stand-in still holding a file", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(system(("rm -rf '" + usual + "' '" + usual + "-'*").c_str()), 0);
        if (c.standIn) {
            ASSERT_EQ(symlink("/", usual.c_str()), 0);
        }
        const std::string chosenFile = veqtest::SandboxDir() + "/chosen";
        const veqtest::ChildResult child = veqtest::RunInChild([&] {
            const std::string folder = Utf8(VEQHelper::GetTempDir());
            veqtest::WriteFile(chosenFile, folder);
            if (c.leaveFile) veqtest::WriteFile(folder + "left", "x");
            VEQHelper::ReleaseTempDir();
            return 0;
        });
        ASSERT_TRUE(child.exited && child.status == 0) << child.output;
        const std::string chosen = veqtest::ReadFile(chosenFile);
        EXPECT_EQ(chosen.rfind(usual + (c.standIn ? "-" : "/"), 0), 0u) << chosen;
        // After ReleaseTempDir, the folder must exist exactly when it was not expected to go.
        EXPECT_EQ(veqtest::FileExists(chosen), !c.gone) << chosen;
    }
}

TEST(VEQHelper, FolderIconsComeFromTheInstalledBundle) {
    // UnderRoot places the absolute bundle path under the test's root, so that the icons are
    // written inside the sandbox.
    const std::string resources = veqplatform::UnderRoot("/Applications/Zelto/Veqora.app/Contents/Resources/");
    EXPECT_EQ(Utf8(VEQHelper::GetVEQAppInstalledDirectory()), veqplatform::UnderRoot("/Applications/Zelto/"));
    ASSERT_EQ(system(("mkdir -p '" + resources + "'").c_str()), 0);
    veqtest::WriteFile(resources + "veq_ok.icns", "ok");
    veqtest::WriteFile(resources + "veq_warning.icns", "warning");
    veqtest::TempDir folder;
    const wxString path = wxString::FromUTF8(folder.Path());

    // false selects veq_ok.icns and true selects veq_warning.icns; GetFolderIcon reads back the
    // icon path the folder was given.
    VEQHelper::ChangeFolderIcon(path, false);
    EXPECT_EQ(Utf8(VEQNSUtils::GetFolderIcon(path)), resources + "veq_ok.icns");
    VEQHelper::ChangeFolderIcon(path, true);
    EXPECT_EQ(Utf8(VEQNSUtils::GetFolderIcon(path)), resources + "veq_warning.icns");
}

TEST(VEQHelper, StagedBundleHoldsReadableFolderIcons) {
    const std::string stage = veqtest::BuildDir() + "/root";
    for (const char* name : {"veq_ok.icns", "veq_warning.icns"}) {
        const std::string bytes = veqtest::ReadFile(stage + "/Applications/Zelto/Veqora.app/Contents/Resources/" + name);
        // Each staged icon must begin with the 8-byte PNG file signature.
        EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << name;
    }
    // A process of the staged tree gives a folder the staged icon.
    veqtest::TempDir folder;
    const std::string path = folder.Path();
    const veqtest::ChildResult child = veqtest::RunInChild([stage, path] {
        // With VEQ_ROOT set to the stage, the icon path resolves inside the staged bundle, not the
        // test's own root.
        setenv("VEQ_ROOT", stage.c_str(), 1);
        VEQHelper::ChangeFolderIcon(wxString::FromUTF8(path), true);
        return 0;
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(Utf8(VEQNSUtils::GetFolderIcon(wxString::FromUTF8(path))),
              stage + "/Applications/Zelto/Veqora.app/Contents/Resources/veq_warning.icns");
}

}  // namespace
