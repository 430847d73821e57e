// The names inotify reports for one folder's entries, for the events asked
// for: what the service did in a folder, seen as the user's own programs see it.
#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace dwtest {

class FolderEvents {
public:
    FolderEvents(const std::string& folder, uint32_t mask) {
        m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        m_ok = m_fd >= 0 && ::inotify_add_watch(m_fd, folder.c_str(), mask) >= 0;
    }
    ~FolderEvents() {
        if (m_fd >= 0) ::close(m_fd);
    }
    FolderEvents(const FolderEvents&) = delete;
    FolderEvents& operator=(const FolderEvents&) = delete;

    bool Ok() const { return m_ok; }
    // The name of every event so far, in order, one per event.
    const std::vector<std::string>& Names() {
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0) m_names.emplace_back(event->name);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return m_names;
    }
    size_t Count(const std::string& name) {
        const std::vector<std::string>& names = Names();
        return static_cast<size_t>(std::count(names.begin(), names.end(), name));
    }

private:
    int m_fd = -1;
    bool m_ok = false;
    std::vector<std::string> m_names;
};

}  // namespace dwtest
