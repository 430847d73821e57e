/*
 * Reads and replaces the store's files without following symbolic links. OpenPlainStoreFile opens
 * by name and keeps the descriptor only if it is a regular file. ReadStoreFile reads through that
 * descriptor into memory and, when asked, takes the owner from the same descriptor. WriteStoreFile
 * clears stale temporaries, writes and commits through WholeFileWriter, then syncs the folder.
 * RecreateEmptyStoreFile removes whatever is at a path and creates a new empty file with O_EXCL.
 */
#include "StoreFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "FileDescriptor.h"
#include "Logger.h"
#include "WholeFile.h"

namespace DROPWELL {

namespace {

// Must run straight after the failing call, before anything else can change errno; every log line
// here calls it that way.
std::string ErrorText() { return std::strerror(errno); }

// The folder of path with its trailing "/" ("./" for a bare name).
std::string FolderOf(const std::string& path) {
    // For example, "a/b.xml" gives "a/", "/x" gives "/", and "b.xml", which has no slash, gives
    // "./".
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

}  // namespace

int OpenPlainStoreFile(const std::string& path, int flags, mode_t mode) {
    // O_NONBLOCK is always added, so opening a FIFO planted at path returns at once instead of
    // waiting for a writer; O_NOFOLLOW makes a link fail with ELOOP.
    const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0) return -1;
    struct stat info;
    // The type is checked on the open descriptor, not the name, so renaming something else onto
    // path afterwards cannot change what was checked.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    // Non-blocking mode is cleared again unless the caller asked for it, so later reads and writes
    // behave as after a plain open.
    if (!(flags & O_NONBLOCK)) {
        const int status = ::fcntl(fd, F_GETFL);
        if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
            // close may overwrite errno, so the fcntl error is saved and restored for the caller.
            const int error = errno;
            ::close(fd);
            errno = error;
            return -1;
        }
    }
    return fd;
}

StoreReadResult ReadStoreFile(const std::string& path, std::string& data, size_t maxSize, uid_t* owner) {
    FileDescriptor fd(OpenPlainStoreFile(path, O_RDONLY));
    if (fd.Get() < 0) {
        if (errno == ENOENT) return StoreReadResult::Missing;
        // EINVAL is what OpenPlainStoreFile sets for a file that is not regular or cannot be
        // examined.
        if (errno == EINVAL) {
            VEQLOG(Error) << "Not a regular file: " << path;
        } else {
            VEQLOG(Error) << "Cannot open " << path << ": " << ErrorText();
        }
        return StoreReadResult::Failed;
    }
    std::string content;
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(fd.Get(), buffer, sizeof buffer);
        // A read interrupted by a signal is retried rather than reported.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            VEQLOG(Error) << "Cannot read " << path << ": " << ErrorText();
            return StoreReadResult::Failed;
        }
        if (got == 0) break;
        content.append(buffer, static_cast<size_t>(got));
        // The limit is checked after each chunk, so at most maxSize plus one 64 KiB buffer is held
        // before giving up; a maxSize of 0 accepts only an empty file.
        if (content.size() > maxSize) {
            VEQLOG(Error) << "Too large to be read: " << path;
            return StoreReadResult::Failed;
        }
    }
    if (owner != nullptr) {
        struct stat info;
        // fstat uses the descriptor that was read, so the owner is that of these bytes even if the
        // name has been replaced since.
        if (::fstat(fd.Get(), &info) != 0) {
            VEQLOG(Error) << "Cannot examine " << path << ": " << ErrorText();
            return StoreReadResult::Failed;
        }
        *owner = info.st_uid;
    }
    // data changes only here, on success; every failure return leaves the caller's string as it
    // was.
    data.swap(content);
    return StoreReadResult::Read;
}

bool WriteStoreFile(const std::string& path, const std::string& data) {
    // Leftovers of writers killed in the middle of a rewrite go first.
    RemoveStaleTemporaries(path);
    WholeFileWriter writer(path, 0666, true);
    if (!writer.File()) {
        VEQLOG(Error) << "Cannot create " << writer.TemporaryPath() << ": " << std::strerror(writer.OpenError());
        return false;
    }
    int error = writer.Write(data.data(), data.size());
    // Commit runs only after the write succeeds, so error holds the first failure.
    if (error == 0) error = writer.Commit();
    if (error != 0) {
        VEQLOG(Error) << "Cannot write " << path << ": " << std::strerror(error);
        return false;
    }
    // The rename itself reaches the disk with the folder.
    FileDescriptor folder(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Whether the folder opens or syncs does not change the result; the file has already been
    // committed.
    if (folder.Get() >= 0) ::fsync(folder.Get());
    return true;
}

bool RecreateEmptyStoreFile(const std::string& path) {
    // Another user may plant a name again between the removal and the creation.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // There are up to three rounds. An unlink failure other than ENOENT, or an open failure
        // other than EEXIST, ends them at once.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) break;
        FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (fd.Get() >= 0) return true;
        // EEXIST means a name appeared after the unlink, so the loop removes it and tries again.
        if (errno != EEXIST) break;
    }
    // errno is that of the last failed unlink or open, which is EEXIST after three lost races.
    VEQLOG(Error) << "Cannot create " << path << ": " << ErrorText();
    return false;
}

}  // namespace DROPWELL
