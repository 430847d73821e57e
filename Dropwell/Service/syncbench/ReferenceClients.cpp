/*
 * Mirrors mailboxes from a local controller into folders, as a baseline for the sync benchmark.
 * The Controller opens a connection and a scan session when built and closes them when destroyed.
 * RunClient first lists every mailbox into one job list, in mailbox order, and then hands that
 * list to Serial or FetchingAhead. Both name each job with Named and write it with WriteAndRename.
 * In FetchingAhead, a fetching thread and the writing caller share one deque, guarded by a single
 * mutex and condition variable.
 */
#include "ReferenceClients.h"

#include <vellora.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

namespace syncbench {
namespace {

// Size of each requested piece; a shorter answer marks the job's last piece.
constexpr int kPiece = 1 << 20;
// Fetched jobs the fetching thread may hold that have not yet been written; it waits when this
// many are queued.
constexpr size_t kJobsAhead = 4;

struct Job {
    std::string mailbox;
    int id = 0;
};

// A job's bytes, as fetched, and where they go.
struct Fetched {
    std::string folder, name;
    std::vector<std::vector<char>> pieces;
    bool ok = false;
};

class Controller {
public:
    explicit Controller(int port) {
        ::setenv("VELLORA_PORT", std::to_string(port).c_str(), 1);
        // m_open becomes true only when both the connect and the session succeed; a handle from a
        // connect whose session failed is still released by the destructor.
        if (INIT_connectUTF8("127.0.0.1", "guest", "", "VeqoraBench", "", "trpc", -1, -1, 1, 1, 0, &m_handle, 0) ==
                0 &&
            SCAN_openSession(m_handle, &m_session, 0) == 0) {
            m_open = true;
        }
    }
    ~Controller() {
        if (m_open) SCAN_closeSession(&m_session, 0);
        if (m_handle) INIT_disconnect(m_handle, 0);
    }
    bool Open() const { return m_open; }

    bool List(const std::string& mailbox, std::vector<Job>& jobs) {
        ScanJobList* list = nullptr;
        // A failed listing still frees any list it returned, and leaves earlier entries of jobs as
        // they were.
        const int rc = SCAN_getJobListInMailbox(&m_session, mailbox.c_str(), "", &list, 0);
        if (rc == 0 && list) {
            for (int i = 0; i < list->count; ++i) jobs.push_back({mailbox, list->entries[i].jobId});
        }
        if (list) SCAN_freeScanJobList(list, 0);
        return rc == 0;
    }

    // The job in the format the service asks for, piece by piece.
    bool Fetch(const Job& job, std::vector<std::vector<char>>& pieces) {
        // Request attributes for a single PDF destination; the name and value arrays pair up by
        // index, three entries each.
        char n[] = "N_DEST", one[] = "1", dest[] = "DEST:1", caller[] = "CALLER", format[] = "DEST_FORMAT:1",
             pdf[] = "PDF";
        char* names[] = {n, dest, format};
        char* values[] = {one, caller, pdf};
        ScanAttributes request{names, values, 3};
        // For example, a job of 2.5 MiB comes back as pieces of 1, 1 and 0.5 MiB, and the loop
        // stops at the short third piece. A length outside 0 to kPiece fails the job rather than
        // overrunning the buffer.
        for (int offset = 0;; offset += kPiece) {
            std::vector<char> piece(kPiece);
            int length = kPiece;
            if (SCAN_getDataInMailbox(&m_session, job.mailbox.c_str(), "", job.id, &request, offset, piece.data(),
                                      &length, 0) != 0 ||
                length < 0 || length > kPiece) {
                return false;
            }
            piece.resize(static_cast<size_t>(length));
            pieces.push_back(std::move(piece));
            if (length < kPiece) return true;
        }
    }

private:
    VelloraServerHandle* m_handle = nullptr;
    VelloraScanSession m_session{};
    bool m_open = false;
};

// Writes the job whole under a hidden name and renames it into place.
bool WriteAndRename(const Fetched& job) {
    const std::string part = job.folder + "/." + job.name + ".part", path = job.folder + "/" + job.name;
    // O_EXCL makes a .part file left behind by an earlier run fail this job instead of being
    // written over.
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = true;
    for (const auto& piece : job.pieces) {
        for (size_t done = 0; ok && done < piece.size();) {
            const ssize_t n = ::write(fd, piece.data() + done, piece.size() - done);
            ok = n > 0;
            if (ok) done += static_cast<size_t>(n);
        }
    }
    // The descriptor is closed even after a failed write; the rename happens only when every write
    // and the close succeeded, so the final name never shows partial content.
    ok = ::close(fd) == 0 && ok;
    return ok && ::rename(part.c_str(), path.c_str()) == 0;
}

Fetched Named(const Job& job, const std::string& destination) {
    Fetched fetched;
    fetched.folder = destination + "/" + job.mailbox;
    fetched.name = "Job" + std::to_string(job.id) + ".PDF";
    return fetched;
}

bool Serial(Controller& controller, const std::vector<Job>& jobs, const std::string& destination) {
    for (const Job& job : jobs) {
        Fetched fetched = Named(job, destination);
        if (!controller.Fetch(job, fetched.pieces) || !WriteAndRename(fetched)) return false;
    }
    return true;
}

bool FetchingAhead(Controller& controller, const std::vector<Job>& jobs, const std::string& destination) {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<Fetched> ready;
    bool stop = false;
    std::thread fetcher([&] {
        for (const Job& job : jobs) {
            {
                std::unique_lock<std::mutex> held(lock);
                // Fetching pauses while kJobsAhead jobs wait to be written, and ends before the
                // next fetch once stop is set.
                changed.wait(held, [&] { return stop || ready.size() < kJobsAhead; });
                if (stop) return;
            }
            Fetched fetched = Named(job, destination);
            fetched.ok = controller.Fetch(job, fetched.pieces);
            std::lock_guard<std::mutex> held(lock);
            // A failed fetch is queued as well, with ok false, so the writer never waits for a job
            // that will not come.
            ready.push_back(std::move(fetched));
            changed.notify_all();
        }
    });
    bool ok = true;
    // Writing stops at the first job that failed to fetch or write; jobs are written in list
    // order.
    for (size_t written = 0; ok && written < jobs.size(); ++written) {
        Fetched next;
        {
            std::unique_lock<std::mutex> held(lock);
            changed.wait(held, [&] { return !ready.empty(); });
            next = std::move(ready.front());
            ready.pop_front();
            changed.notify_all();
        }
        ok = next.ok && WriteAndRename(next);
    }
    {
        std::lock_guard<std::mutex> held(lock);
        // Releases a fetcher waiting for room. A fetch already under way runs to its end, and join
        // waits for it.
        stop = true;
        changed.notify_all();
    }
    fetcher.join();
    return ok;
}

}  // namespace

int RunClient(ClientKind kind, int port, const std::vector<std::string>& mailboxes, const std::string& destination) {
    Controller controller(port);
    if (!controller.Open()) {
        std::fprintf(stderr, "client: cannot connect to the controller\n");
        return 1;
    }
    std::vector<Job> jobs;
    for (const std::string& mailbox : mailboxes) {
        ::mkdir((destination + "/" + mailbox).c_str(), 0755);
        if (!controller.List(mailbox, jobs)) {
            std::fprintf(stderr, "client: cannot list mailbox %s\n", mailbox.c_str());
            return 1;
        }
    }
    const bool ok = kind == ClientKind::Serial ? Serial(controller, jobs, destination)
                                               : FetchingAhead(controller, jobs, destination);
    if (!ok) std::fprintf(stderr, "client: a job could not be fetched or written\n");
    return ok ? 0 : 1;
}

}  // namespace syncbench
