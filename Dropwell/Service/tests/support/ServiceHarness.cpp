/*
 * Helpers for end-to-end tests that run the simulator and the host as forked child processes and
 * check what they did. Process owns one child pid, reaps it when it ends and kills it if it is
 * still running at destruction. SimulatorProcess writes its fixture to a file named for this run,
 * starts the simulator and waits for the simulator's port file before using the port. HostProcess
 * passes that port to the host through its environment. Mappings are written through the store
 * before the signal file is made again. Job bytes are fetched through the SDK, and JSON fixtures
 * and jobs are built for the simulator.
 */
#include "ServiceHarness.h"

#include "SynchronizedReadWrite.h"
#include "TestSupport.h"
#include "VEQHelper.h"

#include <vellora.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace dwtest {

namespace {

// Test programs are looked up in bin under the build directory.
std::string Bin(const std::string& name) {
    return veqtest::BuildDir() + "/bin/" + name;
}

// Throws with the raw text, so a failed Ctl shows what the simulator printed.
Json::Value ParseJson(const std::string& text) {
    Json::CharReaderBuilder builder;
    Json::Value value;
    std::string errors;
    std::istringstream in(text);
    if (!Json::parseFromStream(builder, in, &value, &errors)) throw std::runtime_error("not JSON: " + text);
    return value;
}

}  // namespace

// Running reaps a child that has already ended. Only a live one is killed, and the blocking
// waitpid then reaps it so no zombie stays behind.
Process::~Process() {
    if (m_pid > 0 && Running()) {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
}

// The parent returns as soon as fork succeeds, without waiting for exec. The child appends its
// output to outputFile, so runs sharing one log (zelto-sim.log) add to it. It reads from
// /dev/null. execv does no PATH search, so argv[0] must be a full path. After a failed exec the
// child writes a message to the redirected stderr and calls _exit(127), which skips the exit
// handlers it inherited from the parent.
void Process::Start(const std::vector<std::string>& argv,
                    const std::vector<std::pair<std::string, std::string>>& env, const std::string& outputFile) {
    m_pid = ::fork();
    if (m_pid < 0) throw std::runtime_error("fork failed");
    if (m_pid == 0) {
        // If the output file cannot be opened, the child keeps the stdout and stderr it inherited.
        const int out = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        const int in = ::open("/dev/null", O_RDONLY);
        if (in >= 0) ::dup2(in, 0);
        // setenv with overwrite 1 runs in the child only. An entry later in env replaces an
        // earlier one of the same name.
        for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> args;
        // execv takes char*; the strings stay alive in argv until the exec.
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        std::fprintf(stderr, "exec %s failed: %s\n", args[0], std::strerror(errno));
        ::_exit(127);
    }
}

// WNOHANG does not block. A return of m_pid means the child ended and is now reaped, so m_pid is
// cleared and later calls touch that pid no more. 0 means it is still running; -1 returns false
// but keeps m_pid.
bool Process::Running() {
    if (m_pid <= 0) return false;
    int status = 0;
    const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
    if (r == m_pid) {
        m_pid = -1;
        return false;
    }
    return r == 0;
}

void Process::Signal(int signal) {
    if (m_pid > 0) ::kill(m_pid, signal);
}

// Polls every 10 ms until the deadline. A normal exit gives its exit code; a signal gives 128 plus
// its number, so SIGTERM (15) gives 143. On timeout, status is left as it was and the child stays
// owned.
bool Process::Wait(std::chrono::milliseconds timeout, int& status) {
    if (m_pid <= 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int raw = 0;
        const pid_t r = ::waitpid(m_pid, &raw, WNOHANG);
        if (r == m_pid) {
            status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            m_pid = -1;
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// The name joins this process's pid, a counter shared by every simulator in the process, and the
// address. Two simulators in one test therefore never share the fixture or port file.
SimulatorProcess::SimulatorProcess(const Json::Value& fixture, int port, const std::string& address)
    : m_fixture(fixture), m_address(address) {
    // Files of this simulator alone, though a test may run several.
    static std::atomic<int> made{0};
    const std::string name = veqtest::SandboxDir() + "/zelto-sim-" + std::to_string(::getpid()) + "-" +
                             std::to_string(++made) + "-" + address;
    m_fixtureFile = name + ".json";
    m_portFile = name + ".port";
    Json::StreamWriterBuilder writer;
    veqtest::WriteFile(m_fixtureFile, Json::writeString(writer, fixture));
    // A negative port becomes 0, so the simulator picks a free port itself.
    m_port = std::max(port, 0);
    Launch();
}

void SimulatorProcess::Launch() {
    ::unlink(m_portFile.c_str());
    m_process.Start({Bin("zelto-sim"), "--address", m_address, "--port", std::to_string(m_port), "--fixture",
                     m_fixtureFile, "--port-file", m_portFile},
                    {}, veqtest::SandboxDir() + "/zelto-sim.log");
    // Only this simulator's port file says it listens: another program on the
    // port (a port taken in between) would answer a connect just as well. A
    // fixture of thousands of jobs takes a while to load under the sanitizers
    // (20,000 jobs: over 90 s under ThreadSanitizer).
    const bool listening = veqtest::WaitFor([&] { return veqtest::FileExists(m_portFile) || !m_process.Running(); },
                                            std::chrono::seconds(300)) &&
                           veqtest::FileExists(m_portFile);
    if (!listening) {
        throw std::runtime_error("zelto-sim did not start on " + m_address + ":" + std::to_string(m_port) +
                                 " (see zelto-sim.log)");
    }
    // With port 0, this is the port the simulator took. Later Launch calls pass it back, so a
    // restart uses the same port.
    m_port = std::stoi(veqtest::ReadFile(m_portFile));
}

// Stops the simulator with SIGTERM, waits up to 10 s without checking whether it ended, and
// relaunches on m_port.
void SimulatorProcess::Restart() {
    int status = 0;
    m_process.Signal(SIGTERM);
    m_process.Wait(std::chrono::seconds(10), status);
    Launch();
}

// The simulator reads the file given by --fixture, so the new fixture is written to that same file
// before the relaunch.
void SimulatorProcess::Restart(const Json::Value& fixture) {
    int status = 0;
    m_process.Signal(SIGTERM);
    m_process.Wait(std::chrono::seconds(10), status);
    m_fixture = fixture;
    veqtest::WriteFile(m_fixtureFile, Json::writeString(Json::StreamWriterBuilder(), fixture));
    Launch();
}

// Runs the ctl subcommand against the current address and port. A child that did not exit, or
// exited nonzero, throws with its output; otherwise the output is parsed as JSON.
Json::Value SimulatorProcess::Ctl(const std::vector<std::string>& words) {
    std::vector<std::string> argv = {Bin("zelto-sim"), "ctl", "--address", m_address, "--port", std::to_string(m_port)};
    argv.insert(argv.end(), words.begin(), words.end());
    const veqtest::ChildResult r = veqtest::RunProgram(argv, {}, 30);
    if (!r.exited || r.status != 0) throw std::runtime_error("zelto-sim ctl failed: " + r.output);
    return ParseJson(r.output);
}

// Ids come back in the order of the answer's "jobs" array.
std::vector<int> SimulatorProcess::JobIds(const std::string& mailbox) {
    std::vector<int> ids;
    const Json::Value answer = Ctl({"jobs", mailbox});
    for (const auto& job : answer["jobs"]) ids.push_back(job["id"].asInt());
    return ids;
}

// The main application's folder icons, which the service sets on mapped folders.
void InstallFolderIcons() {
    // Creates the Resources folder with mkdir -p. A placeholder is written only where an icon file
    // is absent, so existing icons are kept.
    const wxString resources = VEQHelper::GetVEQAppInstalledDirectory() + "Veqora.app/Contents/Resources";
    const std::string folder(resources.utf8_str());
    veqtest::RunProgram({"/bin/mkdir", "-p", folder});
    for (const char* icon : {"veq_ok.icns", "veq_warning.icns"}) {
        if (!veqtest::FileExists(folder + "/" + icon)) veqtest::WriteFile(folder + "/" + icon, "icon");
    }
}

// The extra variables come after the defaults, and Start sets them in order. An extra VELLORA_PORT
// or VELLORA_TIMEOUT_MS therefore replaces the default.
HostProcess::HostProcess(int port, const std::vector<std::pair<std::string, std::string>>& extraEnv) {
    InstallFolderIcons();
    m_env = {{"VELLORA_PORT", std::to_string(port)}, {"VELLORA_TIMEOUT_MS", "3000"}};
    m_env.insert(m_env.end(), extraEnv.begin(), extraEnv.end());
    // One output file per port, so hosts on different simulators write to different files.
    m_outputFile = veqtest::SandboxDir() + "/dropwell-host-" + std::to_string(port) + ".out";
}

void HostProcess::Start() {
    m_process.Start({Bin("dropwell-host")}, m_env, m_outputFile);
}

// Returns -1 if the host has not ended within the timeout. It is then still running, and ~Process
// kills it.
int HostProcess::Stop(std::chrono::milliseconds timeout) {
    int status = -1;
    m_process.Signal(SIGTERM);
    if (!m_process.Wait(timeout, status)) return -1;
    return status;
}

std::string HostProcess::Output() const {
    return veqtest::FileExists(m_outputFile) ? veqtest::ReadFile(m_outputFile) : std::string();
}

// Mappings are grouped by server: the first mapping for a server makes its entry, with status 1.
// Each mapping is stored under its mailbox name, so a second mapping for the same server and
// mailbox replaces the first. The store is written before the signal, so the change is signalled
// only once the store holds it.
void WriteMappings(const std::vector<Mapping>& mappings) {
    std::vector<DROPWELL::stServerFolderMapDetails> servers;
    for (const Mapping& m : mappings) {
        auto server = std::find_if(servers.begin(), servers.end(),
                                   [&](const auto& s) { return s.NameIP == wxString::FromUTF8(m.server); });
        if (server == servers.end()) {
            DROPWELL::stServerFolderMapDetails fresh;
            fresh.NameIP = wxString::FromUTF8(m.server);
            fresh.DisplayName = "Zelto";
            fresh.Status = 1;
            servers.push_back(fresh);
            // push_back may move the vector's elements, so the iterator is taken again from the
            // new end.
            server = servers.end() - 1;
        }
        DROPWELL::stFolderMapDetails details;
        details.MailboxName = wxString::FromUTF8(m.mailbox);
        details.Password = wxString::FromUTF8(m.password);
        details.Folder = wxString::FromUTF8(m.folder);
        details.Status = 1;
        server->MappedFolders[wxString::FromUTF8(m.mailbox)] = details;
    }
    SynchronizedReadWrite::GetInstance()->Write(servers);
    SignalMappingChange();
}

// The file is removed and then written, so it appears as newly created rather than rewritten in
// place.
void SignalMappingChange() {
    const std::string signal = ServiceFolder() + "/VEQFMWATCH_100804659.txt";
    ::unlink(signal.c_str());
    veqtest::WriteFile(signal, "");
}

std::string ServiceFolder() {
    wxString dir;
    VEQHelper::GetPasswordFilePath(dir, true);
    return std::string(dir.utf8_str());
}

// Reads every file in Logs in the order FolderEntries lists them and joins them into one string.
std::string ServiceLog() {
    std::string all;
    const std::string logs = ServiceFolder() + "/Logs";
    for (const std::string& name : veqtest::FolderEntries(logs)) all += veqtest::ReadFile(logs + "/" + name);
    return all;
}

std::string FolderAndLog(const std::string& folder) {
    std::string text = "folder " + folder + ":";
    for (const auto& n : veqtest::FolderEntries(folder)) text += " " + n;
    return text + "\nlog:\n" + ServiceLog();
}

std::string StagingFolder() {
    // The suffix is joined with no separator, so this relies on GetTempDir's result ending in one.
    return std::string(VEQHelper::GetTempDir().utf8_str()) + "Downloadfiles";
}

std::string FolderIcon(const std::string& folder) {
    char value[4096];
    // Reads up to 4096 bytes of the attribute. A missing attribute, an error or an empty value all
    // give "".
    const ssize_t n = ::getxattr(folder.c_str(), "user.veq.folder-icon", value, sizeof value);
    return n > 0 ? std::string(value, static_cast<size_t>(n)) : std::string();
}

bool HasWarningIcon(const std::string& folder) {
    return FolderIcon(folder).find("veq_warning.icns") != std::string::npos;
}

bool HasOkIcon(const std::string& folder) {
    return FolderIcon(folder).find("veq_ok.icns") != std::string::npos;
}

// Sets the port in the environment for the SDK's use during this call. The request names CALLER as
// the destination, the format and, only when page > 0, the page; with page 0 only the first two
// are sent. Data is read in 1 MiB chunks until one comes back short: a 2.5 MiB job takes 1, 1 and
// 0.5 MiB, and a job of exactly 1 MiB ends on a second call returning 0. A failed read returns "".
std::string ControllerBytes(int port, const std::string& mailbox, const std::string& password, int jobId,
                            const std::string& format, int page) {
    veqtest::ScopedEnv env("VELLORA_PORT", std::to_string(port).c_str());
    VelloraServerHandle* handle = nullptr;
    if (INIT_connectUTF8("127.0.0.1", "guest", "", "VeqoraTest", "", "trpc", -1, -1, 1, 1, 0, &handle, 0) != 0) {
        throw std::runtime_error("cannot connect to the controller");
    }
    VelloraScanSession session{};
    SCAN_openSession(handle, &session, 0);
    const std::string pageText = std::to_string(page);
    // The SDK takes non-const char*, so the keys live in writable arrays.
    char k1[] = "DEST:1", v1[] = "CALLER", k2[] = "DEST_FORMAT:1", k3[] = "DEST_PAGE:1";
    std::vector<char> f(format.begin(), format.end()), p(pageText.begin(), pageText.end());
    f.push_back('\0');
    p.push_back('\0');
    char* names[] = {k1, k2, k3};
    char* values[] = {v1, f.data(), p.data()};
    ScanAttributes request{names, values, page > 0 ? 3 : 2};
    std::string bytes;
    std::vector<char> buffer(1 << 20);
    for (int offset = 0;; offset += static_cast<int>(buffer.size())) {
        int length = static_cast<int>(buffer.size());
        if (SCAN_getDataInMailbox(&session, mailbox.c_str(), password.c_str(), jobId, &request, offset, buffer.data(),
                                  &length, 0) != 0) {
            bytes.clear();
            break;
        }
        bytes.append(buffer.data(), static_cast<size_t>(length));
        if (length < static_cast<int>(buffer.size())) break;
    }
    SCAN_closeSession(&session, 0);
    INIT_disconnect(handle, 0);
    return bytes;
}

// A null jobs value becomes an empty array, so every mailbox has a "jobs" array.
Json::Value Fixture(const std::vector<std::pair<std::string, std::pair<std::string, Json::Value>>>& mailboxes) {
    Json::Value fixture;
    fixture["name"] = "Zelto";
    fixture["dictionary"]["WB3_SYSTEM"]["QMVSYSVERNUM"] = "10";
    fixture["dictionary"]["WB3_SYSTEM"]["QMVSYSVER"] = "10.2 build 5";
    for (const auto& [name, content] : mailboxes) {
        Json::Value box;
        box["name"] = name;
        box["password"] = content.first;
        box["jobs"] = content.second.isNull() ? Json::Value(Json::arrayValue) : content.second;
        fixture["mailboxes"].append(box);
    }
    return fixture;
}

// Lists the formats in order and adds defaultFormat only when it is non-empty. Width and height
// are always 300 and 400.
Json::Value Job(int id, const std::string& name, const std::vector<std::string>& formats, int pages,
                const std::string& defaultFormat) {
    Json::Value job;
    job["id"] = id;
    job["name"] = name;
    job["pages"] = pages;
    for (const auto& f : formats) job["formats"].append(f);
    if (!defaultFormat.empty()) job["defaultFormat"] = defaultFormat;
    job["width"] = 300;
    job["height"] = 400;
    return job;
}

}  // namespace dwtest
