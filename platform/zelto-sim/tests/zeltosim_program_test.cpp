// The zelto-sim program: started by hand with no arguments it serves the demo
// controller to clients, `zelto-sim ctl` lists and changes its state, and it
// ends cleanly on SIGTERM.
#include "TestSupport.h"
#include "vellora.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

namespace {

// Every test runs the binary that sits under the build directory's bin folder.
std::string Program() { return veqtest::BuildDir() + "/bin/zelto-sim"; }

// The program running in the background, its output collected.
class Running {
public:
    // The child sends stdout and stderr into one pipe, sets the extra environment, and execs the
    // program with args. The parent keeps only the pipe's read end.
    Running(const std::vector<std::string>& args, const std::vector<std::pair<std::string, std::string>>& env) {
        int fds[2];
        if (pipe(fds) != 0) throw std::runtime_error("pipe");
        m_pid = fork();
        if (m_pid == 0) {
            dup2(fds[1], 1);
            dup2(fds[1], 2);
            close(fds[0]);
            close(fds[1]);
            for (const auto& kv : env) setenv(kv.first.c_str(), kv.second.c_str(), 1);
            std::vector<char*> argv;
            std::string program = Program();
            argv.push_back(const_cast<char*>(program.c_str()));
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            // Reached only when execv fails. _exit skips the stdio flushing and atexit handlers
            // the child copied from the test process.
            _exit(127);
        }
        // The parent closes its copy of the write end; otherwise the pipe would never report end
        // of output once the child exits.
        close(fds[1]);
        m_out = fds[0];
        // A non-blocking read end lets Drain stop as soon as no output is waiting, instead of
        // blocking until the program writes.
        fcntl(m_out, F_SETFL, O_NONBLOCK);
    }
    ~Running() {
        // A program still running when the object goes away is stopped, so a failed ASSERT does
        // not leave it behind.
        if (m_pid > 0) Stop();
        close(m_out);
    }
    // Waits until the output holds text, or the program ended. The wait is long:
    // under a sanitizer on a loaded machine the demo controller takes its time
    // to start, and a wait that succeeds returns at once.
    bool WaitForOutput(const std::string& text, int seconds = 60) {
        return veqtest::WaitFor(
            [&] {
                Drain();
                return m_output.find(text) != std::string::npos;
            },
            std::chrono::seconds(seconds));
    }
    // SIGTERM, then the exit status (-1 when it did not exit by itself).
    int Stop() {
        kill(m_pid, SIGTERM);
        int status = 0;
        // WNOHANG lets WaitFor poll for the exit for up to ten seconds. After that the program is
        // killed and reaped with a blocking wait.
        bool ended = veqtest::WaitFor([&] { return waitpid(m_pid, &status, WNOHANG) == m_pid; }, std::chrono::seconds(10));
        if (!ended) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, &status, 0);
        }
        // Setting m_pid to -1 keeps the destructor from signalling a process that is already
        // reaped.
        m_pid = -1;
        Drain();
        // A program that had to be killed, or that ended on a signal, reports -1 rather than a
        // status.
        return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    const std::string& Output() {
        Drain();
        return m_output;
    }

private:
    void Drain() {
        char buffer[4096];
        ssize_t n;
        while ((n = read(m_out, buffer, sizeof buffer)) > 0) m_output.append(buffer, static_cast<size_t>(n));
    }
    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_output;
};

Json::Value Ctl(int port, const std::vector<std::string>& words, int* status = nullptr,
                const std::string& address = "127.0.0.1") {
    // Every ctl run names the address and port explicitly, and the caller's words follow them as
    // the command.
    std::vector<std::string> argv = {Program(), "ctl", "--address", address, "--port", std::to_string(port)};
    argv.insert(argv.end(), words.begin(), words.end());
    auto result = veqtest::RunProgram(argv, {}, 20);
    if (status) *status = result.status;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value v;
    std::string errors;
    // Parse errors are ignored: output that is not JSON leaves v null, so the callers' ["ok"]
    // lookups read false, 0 or empty.
    reader->parse(result.output.data(), result.output.data() + result.output.size(), &v, &errors);
    return v;
}

TEST(Program, ServesTheDemoControllerAndCtlListsAndChangesIt) {
    const veqtest::ReservedLoopbackPort reserved;
    const int port = reserved.Port();
    // No arguments, only VELLORA_PORT, so the program serves the demo controller on the port taken
    // from the environment.
    Running sim({}, {{"VELLORA_PORT", std::to_string(port)}});
    ASSERT_TRUE(sim.WaitForOutput("ready")) << sim.Output();

    // The client library is pointed at the same port through the same variable.
    veqtest::ScopedEnv env("VELLORA_PORT", std::to_string(port).c_str());
    VelloraServerHandle* h = nullptr;
    ASSERT_EQ(INIT_connectUTF8("127.0.0.1", "guest", "", "Veqora", "k", "trpc", -1, -1, 1, 1, 0, &h, 0), VELLORA_OK);
    char* version = nullptr;
    ASSERT_EQ(QMVM_dictRead(h, "WB3_SYSTEM", "QMVSYSVERNUM", &version, 0), VELLORA_OK);
    EXPECT_STREQ(version, "10");
    vellora_free(version);

    Json::Value status = Ctl(port, {"status"});
    EXPECT_TRUE(status["ok"].asBool()) << status;
    // The count was 1 while ctl itself was asking, so ctl's own connection is not counted.
    EXPECT_EQ(status["connections"].asInt(), 1);
    Json::Value boxes = Ctl(port, {"mailboxes"});
    EXPECT_GE(boxes["mailboxes"].size(), 3u);

    // add-job takes the mailbox, then key=value settings, and answers with the new job's id.
    Json::Value added = Ctl(port, {"add-job", "Studio", "name=From ctl", "pages=2", "formats=PDF,TIFF"});
    ASSERT_TRUE(added["ok"].asBool()) << added;
    int id = added["id"].asInt();
    VelloraScanSession session{};
    ASSERT_EQ(SCAN_openSession(h, &session, 0), VELLORA_OK);
    unsigned char present = 0;
    ASSERT_EQ(SCAN_isJobInMailbox(&session, "Studio", "", id, &present, 0), VELLORA_OK);
    EXPECT_EQ(present, 1) << "the client sees what ctl added";

    int code = 0;
    EXPECT_TRUE(Ctl(port, {"delete-job", std::to_string(id)}, &code)["ok"].asBool());
    EXPECT_EQ(code, 0);
    ASSERT_EQ(SCAN_isJobInMailbox(&session, "Studio", "", id, &present, 0), VELLORA_OK);
    EXPECT_EQ(present, 0);
    // Deleting the same id a second time is refused, and ctl exits 1.
    Ctl(port, {"delete-job", std::to_string(id)}, &code);
    EXPECT_EQ(code, 1) << "a refused command";

    Json::Value calls = Ctl(port, {"calls", "SCAN_isJobInMailbox"});
    // Two calls: the isJobInMailbox before the delete and the one after it.
    ASSERT_EQ(calls["calls"].size(), 2u);
    EXPECT_EQ(calls["calls"][0]["arguments"][0][1].asString(), "Studio");

    EXPECT_TRUE(Ctl(port, {"inject", "QMVM_dictRead", "-3"})["ok"].asBool());
    // Once injected, the next dictRead gets the injected code as its result instead of the
    // version.
    EXPECT_EQ(QMVM_dictRead(h, "WB3_SYSTEM", "QMVSYSVERNUM", &version, 0), VELLORA_SYSTEM_ERROR);

    EXPECT_EQ(INIT_disconnect(h, 0), VELLORA_OK);

    // drop-connections closes the clients' connections, not the one of ctl
    // that asked, which hears its answer.
    ASSERT_EQ(INIT_connectUTF8("127.0.0.1", "guest", "", "Veqora", "k", "trpc", -1, -1, 1, 1, 0, &h, 0), VELLORA_OK);
    EXPECT_TRUE(Ctl(port, {"drop-connections"}, &code)["ok"].asBool());
    EXPECT_EQ(code, 0);
    // The drop happens in the program's own time, so the count is polled until it reaches 0.
    EXPECT_TRUE(veqtest::WaitFor([&] { return Ctl(port, {"status"})["connections"].asInt() == 0; },
                                 std::chrono::seconds(10)));
    INIT_disconnect(h, 0);
    // SIGTERM ends the program with status 0.
    EXPECT_EQ(sim.Stop(), 0) << sim.Output();
}

// Each controller listens on its own loopback address on one shared port, and ctl reaches each one
// through --address.
TEST(Program, ServesEveryControllerOfAFixtureOnItsAddress) {
    veqtest::TempDir dir;
    veqtest::WriteFile(dir / "two.json", R"({"controllers": [
        {"name": "Left", "address": "127.0.0.2"},
        {"name": "Right", "address": "127.0.0.3", "product": "Zelto Korvel"}]})");
    // The free port is looked up on the first controller's address, where the program binds first.
    int port = veqtest::FreeLoopbackPort("127.0.0.2");
    Running sim({"--fixture", dir / "two.json", "--port", std::to_string(port)}, {});
    ASSERT_TRUE(sim.WaitForOutput("ready")) << sim.Output();
    EXPECT_EQ(Ctl(port, {"status"}, nullptr, "127.0.0.2")["name"].asString(), "Left");
    EXPECT_EQ(Ctl(port, {"status"}, nullptr, "127.0.0.3")["name"].asString(), "Right");
    EXPECT_EQ(sim.Stop(), 0);
}

// Port 0: the first controller takes a free port, the others listen on the
// same one at their addresses, and the port file names it once all listen.
TEST(Program, PortZeroTakesAFreePortThatThePortFileNames) {
    veqtest::TempDir dir;
    veqtest::WriteFile(dir / "two.json", R"({"controllers": [
        {"name": "Left", "address": "127.0.0.2"},
        {"name": "Right", "address": "127.0.0.3"}]})");
    const std::string portFile = dir / "port";
    Running sim({"--fixture", dir / "two.json", "--port", "0", "--port-file", portFile}, {});
    // The file appears only once every controller listens, so its presence is the wait condition.
    ASSERT_TRUE(veqtest::WaitFor([&] { return veqtest::FileExists(portFile); }, std::chrono::seconds(60)))
        << sim.Output();
    const int port = std::stoi(veqtest::ReadFile(portFile));
    EXPECT_GT(port, 0);
    EXPECT_EQ(Ctl(port, {"status"}, nullptr, "127.0.0.2")["name"].asString(), "Left");
    EXPECT_EQ(Ctl(port, {"status"}, nullptr, "127.0.0.3")["name"].asString(), "Right");
    // Only the two files remain, so no temporary file is left beside the port file.
    EXPECT_EQ(veqtest::FolderEntries(dir.Path()), (std::vector<std::string>{"port", "two.json"}));
    EXPECT_EQ(sim.Stop(), 0);
}

TEST(Program, BadArgumentsAndFixturesEndWithAnError) {
    veqtest::TempDir dir;
    // The reserved port has no listener, so it can be named without reaching anything.
    const veqtest::ReservedLoopbackPort dead;
    veqtest::WriteFile(dir / "bad.json", R"({"scanning": {"formats": ["BMP"]}})");
    auto bad = veqtest::RunProgram({Program(), "--fixture", dir / "bad.json", "--port",
                                    std::to_string(dead.Port())}, {}, 20);
    // A fixture the program rejects ends with status 1 and a message that names the bad value.
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.output.find("BMP"), std::string::npos) << bad.output;
    // An unknown argument prints the usage and ends with 2.
    EXPECT_EQ(veqtest::RunProgram({Program(), "--bogus"}, {}, 20).status, 2);
    EXPECT_EQ(veqtest::RunProgram({Program(), "--address", "10.0.0.5", "--port", "18999"}, {}, 20).status, 1)
        << "never listens outside loopback";
    // ctl with no simulator at the port ends with 2 and says so.
    auto nobody = veqtest::RunProgram({Program(), "ctl", "--port", std::to_string(dead.Port()), "status"}, {}, 20);
    EXPECT_EQ(nobody.status, 2);
    EXPECT_NE(nobody.output.find("no simulator"), std::string::npos);
    auto printed = veqtest::RunProgram({Program(), "--print-demo-fixture"}, {}, 20);
    EXPECT_EQ(printed.status, 0);
    EXPECT_NE(printed.output.find("QMVSYSVERNUM"), std::string::npos);
}

}  // namespace
