/*
 * Writes a file whole or not at all. It creates a uniquely named hidden temporary file beside the
 * final name, writes through it, and renames it over the final name only after every write, the
 * flush, an optional fsync and the close have succeeded. WholeFileWriter holds the temporary's
 * path and stream from construction until Commit or Discard, and its destructor discards anything
 * that was not committed. Each temporary name carries the writer's pid and a per-process counter.
 * That lets RemoveStaleTemporaries and RemoveStaleTemporariesIn recognise leftovers and delete
 * only those whose process no longer runs. Functions return errno values, with 0 meaning success.
 */
#include "WholeFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <limits>

namespace {

const char kTemporaryMark[] = ".tmp-";
// Caps each number at 10 digits, which also keeps DecimalNumber's value well inside long long.
const std::size_t kMaxNumberDigits = 10;  // a pid_t, and a counter of the same width

// The error number of the last failed call, never 0.
int LastError() {
    // EIO is returned when nothing set errno, so a failure is never reported as 0; callers clear
    // errno before the call for this reason.
    return errno != 0 ? errno : EIO;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // A bare name lies in the working folder, and "/x" lies in the root.
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The decimal number text[begin, end) without leading zeros; -1 when it is not one.
long long DecimalNumber(const std::string& text, std::size_t begin, std::size_t end) {
    // Rejects an empty range, more than 10 digits, and a leading zero unless the number is "0"
    // itself: "007" gives -1, while "0" gives 0.
    if (begin >= end || end - begin > kMaxNumberDigits || (text[begin] == '0' && end - begin > 1)) return -1;
    long long value = 0;
    for (std::size_t i = begin; i < end; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// Whether suffix is exactly "<pid>-<counter>", and its pid.
bool IsProcessAndCounter(const std::string& suffix, pid_t& pid) {
    // Splits at the first dash: "12-3" gives pid 12 and counter 3, while "12-3-4" fails because
    // "3-4" is not a number.
    const std::size_t dash = suffix.find('-');
    if (dash == std::string::npos) return false;
    const long long process = DecimalNumber(suffix, 0, dash);
    // The pid must be positive and fit in pid_t, because kill with 0 or a negative pid would
    // address process groups; the counter may be 0.
    if (process <= 0 || process > std::numeric_limits<pid_t>::max() ||
        DecimalNumber(suffix, dash + 1, suffix.size()) < 0) {
        return false;
    }
    pid = static_cast<pid_t>(process);
    return true;
}

bool IsRunning(pid_t pid) {
    // Signal 0 only tests for existence. EPERM means the process exists under another user, so any
    // error other than ESRCH counts as running.
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

// Removes the entry name of the open folder when it is a regular file of
// this user (never followed) whose writer no longer runs.
void RemoveIfStale(int folderFd, const std::string& name, pid_t writer) {
    // A file of this very process belongs to a live writer and is kept without asking kill.
    if (writer == ::getpid() || IsRunning(writer)) return;
    struct stat info;
    // AT_SYMLINK_NOFOLLOW inspects the entry itself, so a link named like a temporary is never
    // followed; the uid test leaves other users' files alone.
    if (::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
        info.st_uid == ::geteuid()) {
        ::unlinkat(folderFd, name.c_str(), 0);
    }
}

// Calls visit(folder descriptor, entry name) for each entry of folder.
template <typename Visit>
void ForEachEntry(const std::string& folder, Visit visit) {
    // Listing through a descriptor lets visit's fstatat and unlinkat act on the very folder being
    // read, even if its path changes meanwhile.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    // fdopendir takes over fd, so closedir closes it later; fd is closed by hand only when
    // fdopendir fails.
    DIR* directory = ::fdopendir(fd);
    if (!directory) {
        ::close(fd);
        return;
    }
    // "." and ".." are passed as well; they never match a temporary name.
    while (const dirent* entry = ::readdir(directory)) {
        visit(fd, std::string(entry->d_name));
    }
    ::closedir(directory);
}

}  // namespace

std::string UniqueTemporaryPath(const std::string& path) {
    // One counter shared by every writer in the process, atomic so that threads never draw the
    // same number; the pid keeps processes apart.
    static std::atomic<unsigned> s_sequence{0};
    const std::size_t slash = path.rfind('/');
    // The folder part keeps its slash, and a bare name gets no folder: "out/a.txt" gives
    // "out/.a.txt.tmp-<pid>-<n>".
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    return folder + "." + BaseNameOf(path) + kTemporaryMark + std::to_string(::getpid()) + "-" +
           std::to_string(s_sequence++);
}

bool IsTemporaryName(const std::string& name, pid_t& writer) {
    // The last mark is used, so a final name that itself contains ".tmp-" still parses.
    const std::size_t mark = name.rfind(kTemporaryMark);
    // A dot, at least one character of the final name, then the mark.
    if (name.size() < 2 || name[0] != '.' || mark == std::string::npos || mark < 2) return false;
    // sizeof counts the terminating null, hence the -1, so the suffix starts right after ".tmp-".
    return IsProcessAndCounter(name.substr(mark + sizeof kTemporaryMark - 1), writer);
}

void RemoveStaleTemporaries(const std::string& path) {
    const std::string base = BaseNameOf(path);
    const std::string hidden = "." + base + kTemporaryMark;
    const std::string earlier = base + kTemporaryMark;
    ForEachEntry(FolderOf(path), [&](int folderFd, const std::string& name) {
        // The first prefix that matches decides, so each entry is examined at most once.
        for (const std::string& prefix : {hidden, earlier}) {
            pid_t writer = 0;
            if (name.compare(0, prefix.size(), prefix) == 0 &&
                IsProcessAndCounter(name.substr(prefix.size()), writer)) {
                RemoveIfStale(folderFd, name, writer);
                return;
            }
        }
    });
}

void RemoveStaleTemporariesIn(const std::string& folder) {
    ForEachEntry(folder, [](int folderFd, const std::string& name) {
        pid_t writer = 0;
        if (IsTemporaryName(name, writer)) {
            RemoveIfStale(folderFd, name, writer);
        }
    });
}

WholeFileWriter::WholeFileWriter(const std::string& finalPath, mode_t mode, bool syncToDisk)
    : m_finalPath(finalPath), m_syncToDisk(syncToDisk) {
    struct stat existing;
    // lstat means only a real folder is refused; a link at the final name is later replaced by the
    // rename, not followed.
    if (::lstat(finalPath.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
        m_openError = EISDIR;
        return;
    }
    // O_EXCL fails with EEXIST when the name is taken, and each attempt draws a new counter value;
    // any other error ends the loop, and so do 100 collisions.
    for (int attempt = 0; attempt < 100; ++attempt) {
        m_temporaryPath = UniqueTemporaryPath(finalPath);
        const int fd = ::open(m_temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            m_file = ::fdopen(fd, "wb");
            if (!m_file) {
                m_openError = LastError();
                ::close(fd);
                ::unlink(m_temporaryPath.c_str());
                return;
            }
            // Unbuffered, so each fwrite reaches the file at once and its error is met in Write
            // rather than later in a flush.
            std::setvbuf(m_file, nullptr, _IONBF, 0);
            return;
        }
        if (errno != EEXIST) break;
    }
    m_openError = LastError();
    // A null stream together with an empty temporary path marks a writer that never opened.
    m_temporaryPath.clear();
}

WholeFileWriter::~WholeFileWriter() {
    Discard();
}

int WholeFileWriter::Write(const void* data, std::size_t length) {
    if (!m_file) return EBADF;
    // Writing nothing succeeds without touching the stream.
    if (length == 0) return 0;
    // Cleared so that LastError can tell whether fwrite set errno.
    errno = 0;
    return std::fwrite(data, 1, length, m_file) == length ? 0 : LastError();
}

int WholeFileWriter::Commit() {
    if (!m_file) return m_openError != 0 ? m_openError : EBADF;
    int error = 0;
    errno = 0;
    // A flush or sync error is kept while the file is still closed below, so the stream is never
    // left open.
    if (std::fflush(m_file) != 0 || (m_syncToDisk && ::fsync(::fileno(m_file)) != 0)) error = LastError();
    errno = 0;
    const bool closed = std::fclose(m_file) == 0;
    m_file = nullptr;
    // A close error counts only when nothing failed before it, so the first error met is the one
    // returned.
    if (!closed && error == 0) error = LastError();
    // rename replaces the final name in one step, so readers see either the old file or the whole
    // new one.
    if (error == 0 && ::rename(m_temporaryPath.c_str(), m_finalPath.c_str()) != 0) error = LastError();
    if (error != 0) {
        ::unlink(m_temporaryPath.c_str());
    }
    // With the stream already null, the destructor's Discard then does nothing.
    m_temporaryPath.clear();
    return error;
}

void WholeFileWriter::Discard() {
    // After Commit, or when opening failed, there is no stream and nothing to remove.
    if (!m_file) return;
    std::fclose(m_file);
    m_file = nullptr;
    ::unlink(m_temporaryPath.c_str());
    m_temporaryPath.clear();
}

int WriteFileWhole(const std::string& path, const void* data, std::size_t length, mode_t mode) {
    WholeFileWriter writer(path, mode);
    // On every path that does not commit, the writer's destructor removes the temporary file.
    if (!writer.File()) return writer.OpenError();
    const int error = writer.Write(data, length);
    return error != 0 ? error : writer.Commit();
}
