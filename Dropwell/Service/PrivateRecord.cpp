/*
 * Builds each user's record path from the effective uid, and reads a record through a single
 * descriptor so that the checks fstat makes apply to the very file that is read.
 */
#include "PrivateRecord.h"

#include "VEQHelper.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

wxString PrivateRecordPath(const wxString& stem) {
    wxString folder;
    VEQHelper::GetPasswordFilePath(folder, true);
    return folder + "/" + stem + wxString::Format("-%lu.txt", static_cast<unsigned long>(::geteuid()));
}

bool ReadPrivateRecord(const wxString& path, std::string& text, size_t maxBytes) {
    // O_NOFOLLOW makes the open fail on a symbolic link, and O_NONBLOCK keeps it from hanging on a
    // FIFO, which fstat then rejects.
    const int fd = ::open(path.fn_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1 &&
              static_cast<std::uint64_t>(st.st_size) <= maxBytes;
    if (!ok) errno = EPERM;
    char buffer[1 << 16];
    while (ok) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        text.append(buffer, static_cast<size_t>(n));
        // The file may have grown after fstat, so the size is checked again as it is read.
        ok = text.size() <= maxBytes;
        if (!ok) errno = EPERM;
    }
    ::close(fd);
    return ok;
}
