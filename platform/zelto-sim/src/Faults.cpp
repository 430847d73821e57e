/*
 * Keeps every fault behind one mutex. Gate holds callers while the simulator is hung and records
 * their function names for CallsHeld. Injections hand out a result for a set number of calls of a
 * function. Transfer faults are kept per job id, and PlanTransfer decides each data call from the
 * count that ChunkServed raises.
 */
#include "Faults.h"

namespace zeltosim {

void Faults::Hang() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hung = true;
}

void Faults::Resume() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hung = false;
    m_wake.notify_all();
}

bool Faults::Hung() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_hung;
}

bool Faults::Gate(const std::function<bool()>& abandoned, const std::string& function) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_hung) return !abandoned();
    // This is a multiset, so two held calls of the same function both show. Erasing this iterator
    // removes only this call's entry.
    const auto held = m_held.insert(function);
    while (m_hung && !abandoned()) {
        // The generation snapshot lets WakeAll wake waiters without clearing the hang. The loop
        // then asks abandoned() again and goes back to waiting if the call is still wanted.
        uint64_t generation = m_wakeGeneration;
        m_wake.wait(lock, [&] { return !m_hung || m_wakeGeneration != generation; });
    }
    m_held.erase(held);
    return !abandoned();
}

std::vector<std::string> Faults::CallsHeld() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::vector<std::string>(m_held.begin(), m_held.end());
}

void Faults::WakeAll() {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_wakeGeneration;
    m_wake.notify_all();
}

void Faults::Inject(const std::string& function, int result, int count) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A count of zero or less removes any injection for the function.
    if (count <= 0) m_injections.erase(function);
    else m_injections[function] = {result, count};
}

bool Faults::TakeInjection(const std::string& function, int& result) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_injections.find(function);
    if (it == m_injections.end()) return false;
    result = it->second.first;
    // With count 2, the next two calls get the result and the third finds nothing.
    if (--it->second.second <= 0) m_injections.erase(it);
    return true;
}

void Faults::FailTransfer(int jobId, int afterChunks, int result, int times) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto& t = m_transfers[jobId];
    // A negative chunk count is clamped to 0, so the fault hits the first call. Resetting served
    // restarts the count.
    t.failAfter = afterChunks < 0 ? 0 : afterChunks;
    t.failResult = result;
    t.failTimes = times;
    t.served = 0;
}

void Faults::SlowTransfer(int jobId, uint64_t bytesPerSecond) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_transfers[jobId].bytesPerSecond = bytesPerSecond;
}

void Faults::DropDuringTransfer(int jobId, int afterChunks) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto& t = m_transfers[jobId];
    t.dropAfter = afterChunks < 0 ? 0 : afterChunks;
    t.served = 0;
}

Faults::Transfer* Faults::Find(int jobId) {
    auto it = m_transfers.find(jobId);
    // When a job has no faults of its own, the entry for job 0 applies to it.
    if (it == m_transfers.end()) it = m_transfers.find(0);
    return it == m_transfers.end() ? nullptr : &it->second;
}

TransferPlan Faults::PlanTransfer(int jobId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    TransferPlan plan;
    Transfer* t = Find(jobId);
    if (!t) return plan;
    plan.bytesPerSecond = t->bytesPerSecond;
    // Failing is checked before dropping. A negative failTimes is never counted down, so it fails
    // every call. With failAfter 2 and times 1, calls go through until served reaches 2, and then
    // one call fails.
    if (t->failAfter >= 0 && t->failTimes != 0 && t->served >= t->failAfter) {
        plan.fail = true;
        plan.result = t->failResult;
        if (t->failTimes > 0) --t->failTimes;
    } else if (t->dropAfter >= 0 && t->served >= t->dropAfter) {
        plan.drop = true;
        t->dropAfter = -1;  // one connection is dropped; the next transfer goes through
    }
    return plan;
}

bool Faults::AnySlowTransfer() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& t : m_transfers)
        if (t.second.bytesPerSecond > 0) return true;
    return false;
}

bool Faults::DataFaultsSet() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_injections.count("SCAN_getDataInMailbox")) return true;
    for (const auto& t : m_transfers) {
        const Transfer& f = t.second;
        if (f.bytesPerSecond > 0 || f.dropAfter >= 0 || (f.failAfter >= 0 && f.failTimes != 0)) return true;
    }
    return false;
}

void Faults::ChunkServed(int jobId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (Transfer* t = Find(jobId)) ++t->served;
}

void Faults::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_injections.clear();
    // The hang state is left as it is.
    m_transfers.clear();
}

}  // namespace zeltosim
