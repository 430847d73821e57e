/*
 * Implements the shared test helpers in plain POSIX calls. TempDir makes a folder below TMPDIR
 * with mkdtemp and removes it with rm -rf; SmallDisk mounts a tmpfs over such a folder. RunInChild
 * and RunProgram fork with stdout and stderr sent into a pipe, and WaitChild drains that pipe
 * until end-of-file or a deadline, then reaps the child. The identity helpers switch to an
 * ordinary user in a child or, reversibly, in this process; GiveToUnprivilegedUser passes its
 * target user to the nftw callback through the file-level g_givenTo.
 */
#include "TestSupport.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace veqtest {

// An empty TMPDIR counts as unset and falls back to /tmp.
std::string SandboxDir() {
    const char* t = std::getenv("TMPDIR");
    return (t && *t) ? t : "/tmp";
}

TempDir::TempDir() {
    // mkdtemp rewrites the six trailing X's in place, so it needs a writable, null-terminated copy
    // of the pattern.
    std::string pattern = SandboxDir() + "/veqtest-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    m_path = buf.data();
}

TempDir::~TempDir() {
    // Removal goes through the shell, and its result is ignored.
    std::string cmd = "rm -rf '" + m_path + "'";
    if (std::system(cmd.c_str()) != 0) {
        // Nothing to do: the sandbox itself is removed after the test.
    }
}

SmallDisk::SmallDisk(std::size_t sizeBytes) {
    const std::string options = "size=" + std::to_string(sizeBytes) + ",mode=0755";
    // m_folder is built before this body runs, so the tmpfs covers the fresh folder; a refused
    // mount only leaves m_mounted false.
    m_mounted = ::mount("tmpfs", m_folder.Path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

SmallDisk::~SmallDisk() {
    // This body runs before m_folder's destructor, so the folder is unmounted before rm -rf
    // removes it. MNT_DETACH detaches it even while files there are still open.
    if (m_mounted) ::umount2(m_folder.Path().c_str(), MNT_DETACH);
}

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    // A folder that cannot be opened yields an empty list.
    if (DIR* directory = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(directory)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(directory);
    }
    // readdir's order is unspecified, so sorting makes the result comparable.
    std::sort(names.begin(), names.end());
    return names;
}

ScopedEnv::ScopedEnv(const std::string& name, const char* value) : m_name(name) {
    // The prior value is kept so the destructor restores it; a variable set to an empty string
    // still counts as present.
    const char* old = std::getenv(name.c_str());
    m_had = old != nullptr;
    if (old) m_old = old;
    if (value) setenv(name.c_str(), value, 1);
    else unsetenv(name.c_str());
}

ScopedEnv::~ScopedEnv() {
    if (m_had) setenv(m_name.c_str(), m_old.c_str(), 1);
    else unsetenv(m_name.c_str());
}

namespace {

// Reads the child's output until end-of-file, which comes once every holder of the write end has
// closed it. Polling in slices of at most 200 ms rechecks the deadline: with 150 ms left, poll
// waits 150. At the deadline the child gets SIGKILL, and result.status then holds 9 with exited
// false.
ChildResult WaitChild(pid_t pid, int readFd, int timeoutSeconds) {
    ChildResult result;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    char buf[4096];
    bool open = true;
    while (open) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            kill(pid, SIGKILL);
            result.output += "\n[killed: time-out]\n";
            break;
        }
        pollfd p{readFd, POLLIN, 0};
        int r = poll(&p, 1, static_cast<int>(left > 200 ? 200 : left));
        if (r > 0) {
            ssize_t n = read(readFd, buf, sizeof buf);
            if (n > 0) result.output.append(buf, static_cast<size_t>(n));
            else open = false;
        }
    }
    close(readFd);
    int status = 0;
    // Blocks until the child ends, which reaps it so no zombie remains.
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) {
        result.exited = true;
        result.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.status = WTERMSIG(status);
    }
    return result;
}

}  // namespace

ChildResult RunInChild(const std::function<int()>& body, int timeoutSeconds) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    // Flushing before fork keeps buffered output from being written twice, once by each process.
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[1]);
        // An exception that is not a std::exception is not caught here.
        int rc = 1;
        try {
            rc = body();
        } catch (const std::exception& e) {
            fprintf(stderr, "child threw: %s\n", e.what());
            rc = 99;
        }
        fflush(stdout);
        fflush(stderr);
        exit(rc);  // runs atexit work and static destructors, as a real process end does
    }
    // The parent drops its write end, or end-of-file would never arrive.
    close(fds[1]);
    return WaitChild(pid, fds[0], timeoutSeconds);
}

namespace {
unsigned g_givenTo = kUnprivilegedId;  // for nftw's callback, which takes no context
}  // namespace

void GiveToUnprivilegedUser(const std::string& path, bool recursive, unsigned user) {
    // Without root the ownership is left as it is.
    if (::geteuid() != 0) return;
    // Links are handed over themselves, never what they point to.
    g_givenTo = user;
    const auto give = [](const char* name, const struct stat*, int, FTW*) {
        return ::lchown(name, g_givenTo, g_givenTo);
    };
    // FTW_PHYS keeps nftw from following links, and up to 16 descriptors stay open. A nonzero
    // return from the callback stops the walk and becomes nftw's result.
    const int failed = recursive ? ::nftw(path.c_str(), give, 16, FTW_PHYS) : ::lchown(path.c_str(), user, user);
    if (failed != 0) throw std::runtime_error("could not hand over " + path);
    // Every folder above must be searchable for the user to reach path.
    std::string folder = path;
    // Trims one component per pass: "/tmp/veqtest-ab/x" checks "/tmp/veqtest-ab", then "/tmp". It
    // stops at a slash in position 0, so "/" itself is never changed. Only the others-search bit
    // is added; every other mode bit stays.
    for (auto slash = folder.rfind('/'); slash != std::string::npos && slash > 0; slash = folder.rfind('/')) {
        folder.erase(slash);
        struct stat st {};
        if (::stat(folder.c_str(), &st) == 0 && (st.st_mode & S_IXOTH) == 0)
            ::chmod(folder.c_str(), (st.st_mode & 07777) | S_IXOTH);
    }
}

ChildResult RunAsUnprivileged(const std::function<int()>& body, int timeoutSeconds, unsigned user) {
    return RunInChild(
        [&body, user]() {
            if (::geteuid() == 0) {
                // Groups and group go first, because after setuid the process may no longer change
                // them.
                if (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0) {
                    fprintf(stderr, "could not drop to the unprivileged user\n");
                    return 98;
                }
            }
            return body();
        },
        timeoutSeconds);
}

int CallAsUnprivileged(const std::function<int()>& body) {
    if (::geteuid() != 0) return body();
    // getgroups with size 0 returns the count; a negative count is taken as 0.
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
    if (::getgroups(static_cast<int>(groups.size()), groups.data()) < 0) groups.clear();
    const gid_t group = ::getgid();
    // The user identity is restored first, since only root can set the group and the supplementary
    // groups back.
    const auto restore = [&] {
        if (::setresuid(0, 0, 0) != 0 || ::setresgid(group, group, group) != 0 ||
            ::setgroups(groups.size(), groups.data()) != 0)
            std::abort();  // the rest of the test must not run as another user
    };
    // The super-user stays the saved identity, so that it can come back.
    if (::setgroups(0, nullptr) != 0 || ::setresgid(kUnprivilegedId, kUnprivilegedId, group) != 0 ||
        ::setresuid(kUnprivilegedId, kUnprivilegedId, 0) != 0) {
        // A partial switch is undone before the error is reported.
        restore();
        throw std::runtime_error("could not take the unprivileged user's identity");
    }
    int result = 0;
    try {
        result = body();
    } catch (...) {
        // The identity comes back before body's exception passes on.
        restore();
        throw;
    }
    restore();
    return result;
}

ChildResult RunProgram(const std::vector<std::string>& argv,
                       const std::vector<std::pair<std::string, std::string>>& env,
                       int timeoutSeconds) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[1]);
        // stdin comes from /dev/null, so the program never waits for terminal input.
        int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0) dup2(devnull, 0);
        // These entries override inherited variables with the same name.
        for (const auto& kv : env) setenv(kv.first.c_str(), kv.second.c_str(), 1);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        // execv does no PATH search, so argv[0] must be a path.
        execv(args[0], args.data());
        fprintf(stderr, "exec %s failed: %s\n", args[0], strerror(errno));
        // _exit skips the atexit work and stdio buffers copied from the parent; 127 matches the
        // shell's code for a failed exec.
        _exit(127);
    }
    close(fds[1]);
    return WaitChild(pid, fds[0], timeoutSeconds);
}

ReservedLoopbackPort::ReservedLoopbackPort(const std::string& address) {
    // SOCK_CLOEXEC keeps programs started by RunProgram from inheriting the reserved port.
    m_socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_socket < 0) return;
    // Reusing the address lets a simulator that does the same listen here.
    int one = 1;
    setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // Port 0 lets the kernel choose, and getsockname reads the chosen port back.
    a.sin_port = 0;
    inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    if (bind(m_socket, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        socklen_t len = sizeof a;
        if (getsockname(m_socket, reinterpret_cast<sockaddr*>(&a), &len) == 0) m_port = ntohs(a.sin_port);
    }
}

ReservedLoopbackPort::~ReservedLoopbackPort() {
    if (m_socket >= 0) close(m_socket);
}

int FreeLoopbackPort(const std::string& address) {
    // The temporary closes its socket at the end of this statement, so the port is free again and
    // may be taken before the caller uses it; the result is -1 when binding failed.
    return ReservedLoopbackPort(address).Port();
}

bool WaitFor(const std::function<bool()>& predicate, std::chrono::milliseconds timeout,
             std::chrono::milliseconds step) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        if (predicate()) return true;
        // A final check after the deadline catches a condition that came true during the last
        // sleep; the whole wait can exceed timeout by about one step.
        if (std::chrono::steady_clock::now() >= deadline) return predicate();
        std::this_thread::sleep_for(step);
    }
}

bool ProcessRunning(int pid) {
    // The state follows the command name, which may hold spaces and ")".
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    // The last ')' ends the command name and is followed by the state: in "12 (a) b) Z 1", rfind
    // lands on ") Z ". A missing process yields an empty string and reads as not running.
    const std::string::size_type end = stat.rfind(')');
    return end != std::string::npos && stat.compare(end, 4, ") Z ") != 0;
}

std::string ReadFile(const std::string& path) {
    // A file that cannot be opened yields an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

bool FileExists(const std::string& path) {
    struct stat st;
    // stat follows links, so a dangling link counts as missing.
    return ::stat(path.c_str(), &st) == 0;
}

std::string BuildDir() {
    const char* b = std::getenv("VEQ_BUILD_DIR");
    // Unset yields an empty string.
    return b ? b : "";
}

}  // namespace veqtest
