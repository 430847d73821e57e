// One host per user and root for a user the user database does not know: the
// host's lock lies in a folder named after the user's id alone, so hosts
// started with different HOMEs (a desktop session and cron, say) still find
// each other. Real dropwell-host processes run as such a user (a number
// without an entry) with a service that only runs; judged by how each ends.
#include "../support/ServiceHarness.h"
#include "TestSupport.h"
#include "VeqRoot.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using veqtest::FileExists;
using veqtest::ReadFile;
using veqtest::WaitFor;

constexpr unsigned kUser = veqtest::kNumberedUserId;

std::string IdFolder() {
    return veqplatform::UnderRoot("/tmp") + "/.veqora-dropwell-host-" + std::to_string(kUser);
}

class UnknownUserHosts : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "a user the database does not know is only at hand as root";
        // A host whose service only runs (it never stops by itself), beside
        // its library, and the root's temporary folder, all reachable by the user.
        ::mkdir((box / "bin").c_str(), 0755);
        ::mkdir((box / "lib").c_str(), 0755);
        ASSERT_EQ(veqtest::RunProgram({"/bin/cp", veqtest::BuildDir() + "/bin/dropwell-host", host}).status, 0);
        ASSERT_EQ(veqtest::RunProgram({"/bin/cp", veqtest::BuildDir() + "/lib/libdropwell_stuck_service.so",
                                       box / "lib/libDropwell.so"})
                      .status,
                  0);
        for (const char* home : {"homeA", "homeB"}) ::mkdir((box / home).c_str(), 0700);
        veqtest::GiveToUnprivilegedUser(box.Path(), true, kUser);
        const std::string tmp = veqplatform::UnderRoot("/tmp");
        ::mkdir(tmp.c_str(), 01777);
        ::chmod(tmp.c_str(), 01777);
        veqtest::GiveToUnprivilegedUser(tmp, false, kUser);
        ASSERT_EQ(::getpwuid(kUser), nullptr) << "user " << kUser << " has an entry in the user database";
    }
    // Starts a host as the user with HOME set to home (unset when empty).
    void StartAsUser(dwtest::Process& process, const std::string& home, const std::string& output) {
        process.Start(Command(home), {}, output);
    }
    std::vector<std::string> Command(const std::string& home) {
        std::vector<std::string> argv{"/usr/bin/env"};
        if (home.empty()) argv.push_back("-u");
        argv.push_back(home.empty() ? "HOME" : "HOME=" + home);
        for (const std::string& word : {std::string("/usr/bin/setpriv"), "--reuid=" + std::to_string(kUser),
                                        "--regid=" + std::to_string(kUser), std::string("--clear-groups"), host}) {
            argv.push_back(word);
        }
        return argv;
    }
    static bool Started(const std::string& output) {
        return FileExists(output) && ReadFile(output).find("service started") != std::string::npos;
    }
    // Ends a host of the stuck service: a stop that does not end in time ends it (status 3).
    static void End(dwtest::Process& process) {
        process.Signal(SIGTERM);
        int status = -1;
        ASSERT_TRUE(process.Wait(std::chrono::seconds(30), status));
        EXPECT_EQ(status, 3);
    }

    veqtest::TempDir box;
    const std::string host = box / "bin/dropwell-host";
};

// Guard: the lock's place does not follow $HOME for such a user.
TEST_F(UnknownUserHosts, ASecondHostWithAnotherHomeDoesNotStartWhileTheFirstRuns) {
    const struct {
        const char* what;
        std::string home;  // the second host's HOME
    } cases[] = {
        {"another HOME", box / "homeB"},
        {"no HOME", ""},
    };
    dwtest::Process first;
    const std::string firstOutput = box / "first.out";
    StartAsUser(first, box / "homeA", firstOutput);
    ASSERT_TRUE(WaitFor([&] { return Started(firstOutput); })) << ReadFile(firstOutput);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const veqtest::ChildResult second = veqtest::RunProgram(Command(c.home), {}, 30);
        EXPECT_TRUE(second.exited) << second.output;
        EXPECT_EQ(second.status, 1) << second.output;
        EXPECT_NE(second.output.find("another dropwell-host"), std::string::npos) << second.output;
        EXPECT_EQ(second.output.find("service started"), std::string::npos) << second.output;
        EXPECT_TRUE(first.Running());
    }
    struct stat st;
    ASSERT_EQ(::lstat(IdFolder().c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kUser);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    End(first);

    // Once the first has ended, a host with the other HOME starts.
    dwtest::Process again;
    const std::string againOutput = box / "again.out";
    StartAsUser(again, box / "homeB", againOutput);
    ASSERT_TRUE(WaitFor([&] { return Started(againOutput); })) << ReadFile(againOutput);
    End(again);
}

// Guard: what another user planted at the id's folder is never used for the lock.
TEST_F(UnknownUserHosts, AnotherUsersEntryAtTheLocksFolderKeepsTheHostFromStarting) {
    const struct {
        const char* what;
        std::function<void(const std::string& at)> plant;  // done as root, another user
        const char* says;
    } cases[] = {
        {"a folder of another user's",
         [](const std::string& at) {
             ::mkdir(at.c_str(), 0777);
             ::chmod(at.c_str(), 0777);
         },
         "not this user's alone"},
        {"a link to a folder of the user's",
         [this](const std::string& at) { ASSERT_EQ(::symlink((box / "homeA").c_str(), at.c_str()), 0); },
         "is not a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.plant(IdFolder());
        const veqtest::ChildResult host = veqtest::RunProgram(Command(box / "homeA"), {}, 30);
        EXPECT_TRUE(host.exited) << host.output;
        EXPECT_EQ(host.status, 1) << host.output;
        EXPECT_NE(host.output.find(c.says), std::string::npos) << host.output;
        EXPECT_EQ(host.output.find("service started"), std::string::npos) << host.output;
        EXPECT_TRUE(veqtest::FolderEntries(box / "homeA").empty());
        ::unlink(IdFolder().c_str());
        ::rmdir(IdFolder().c_str());
    }
}

}  // namespace
