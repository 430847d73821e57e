/*
 * Get returns an encoded page from the cache or encodes it once. Under m_mutex it looks the key up
 * in m_index. A found entry is moved to the list front, and Get waits on m_ready until that entry
 * is finished. Otherwise Get inserts an unfinished placeholder and runs encode() with the lock
 * released. It then stores the result, wakes all waiters and evicts from the back of the list.
 */
#include "PageCache.h"

namespace zeltosim::detail {

PageCache::Bytes PageCache::Get(const Key& key, const std::function<Bytes()>& encode) {
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto found = m_index.find(key);
    if (found != m_index.end()) {
        std::shared_ptr<Entry> entry = *found->second;
        m_entries.splice(m_entries.begin(), m_entries, found->second);
        m_ready.wait(lock, [&] { return entry->ready; });
        if (entry->bytes) return entry->bytes;
        // Its encoding failed and it is gone: try again.
    }
    auto entry = std::make_shared<Entry>();
    entry->key = key;
    m_entries.push_front(entry);
    m_index[key] = m_entries.begin();
    lock.unlock();
    Bytes bytes = encode();
    lock.lock();
    entry->bytes = bytes;
    entry->ready = true;
    m_ready.notify_all();
    // A failed encoding is removed only while the index still points at this placeholder, so
    // waiters find no entry and retry with a fresh one.
    if (!bytes) {
        const auto own = m_index.find(key);
        if (own != m_index.end() && *own->second == entry) {
            m_entries.erase(own->second);
            m_index.erase(own);
        }
        return nullptr;
    }
    m_bytes += bytes->size();
    // The oldest finished entries go first; the newest always stays.
    for (auto it = std::prev(m_entries.end()); m_bytes > m_budget && it != m_entries.begin();) {
        auto older = std::prev(it);
        if ((*it)->ready && *it != entry) {
            m_bytes -= (*it)->bytes->size();
            const auto indexed = m_index.find((*it)->key);
            // The index entry is dropped only when it still points at this very list node.
            if (indexed != m_index.end() && indexed->second == it) m_index.erase(indexed);
            m_entries.erase(it);
        }
        it = older;
    }
    return bytes;
}

}  // namespace zeltosim::detail
