// Answers about folders that cost a walk of the folder's path or a write into
// it (whose the folder is, whether it can be written), kept per folder so that
// the service asks once per folder rather than once per job.
//
// An answer is kept while the folder is the same folder (device and inode)
// with the same owner, group and mode. Its modification time is no sign: every
// job placed changes it. A change above the folder (a parent made writable for
// others, another folder mounted on the way) does not show in the folder
// itself, so an answer is asked for again at the latest after keptAtMost.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include <wx/string.h>

template <typename Answer>
class FolderAnswerCache {
public:
    using Clock = std::chrono::steady_clock;

    explicit FolderAnswerCache(Clock::duration keptAtMost) : m_keptAtMost(keptAtMost) {}

    // The answer kept for folder while it holds; else ask()'s, kept when
    // keep(answer) (an answer that may change on its own, such as a folder
    // not found, is asked for each time).
    Answer Get(const wxString& folder, const std::function<Answer()>& ask,
               const std::function<bool(const Answer&)>& keep) {
        const std::string path(folder.fn_str());
        struct stat now;
        // Taken before the question: a change while it is asked shows next time.
        const bool seen = ::stat(path.c_str(), &now) == 0;
        const Clock::time_point at = Clock::now();
        if (seen) {
            std::lock_guard<std::mutex> lock(m_lock);
            const auto found = m_answers.find(path);
            if (found != m_answers.end() && Same(found->second.folder, now) && at - found->second.asked < m_keptAtMost) {
                return found->second.answer;
            }
        }
        const Answer answer = ask();
        std::lock_guard<std::mutex> lock(m_lock);
        if (!seen || !keep(answer)) {
            m_answers.erase(path);
            return answer;
        }
        // Mapped folders are few; a flood of other names is not kept for long.
        if (m_answers.size() >= kMostFolders) m_answers.clear();
        m_answers[path] = Kept{answer, now, at};
        return answer;
    }

    // The answer for folder is asked for afresh next time (something done
    // there failed, which may be what the answer foretells).
    void Forget(const wxString& folder) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_answers.erase(std::string(folder.fn_str()));
    }

private:
    static constexpr size_t kMostFolders = 1024;

    struct Kept {
        Answer answer;
        struct stat folder;
        Clock::time_point asked;
    };

    static bool Same(const struct stat& a, const struct stat& b) {
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_uid == b.st_uid && a.st_gid == b.st_gid &&
               a.st_mode == b.st_mode;
    }

    const Clock::duration m_keptAtMost;
    std::mutex m_lock;
    std::map<std::string, Kept> m_answers;  // by folder path
};
