#include "ServerConnection.h"

#include <system_error>

int ServerConnection::Connect(const std::string& address) {
    {
        std::lock_guard<std::mutex> lock(m_connectLock);
        if (m_aborted) return VELLORA_CANCELED;
        m_connecting = true;
    }
    // The thread keeps the connection alive until the SDK returns.
    const std::shared_ptr<ServerConnection> self = shared_from_this();
    const auto connect = [self, address] {
        const int rc = self->m_wrapper->INIT_connectUTF8(address.c_str(), "guest", "");
        bool aborted = false;
        {
            std::lock_guard<std::mutex> lock(self->m_connectLock);
            self->m_connecting = false;
            self->m_connectResult = rc;
            aborted = self->m_aborted;
            self->m_connectEnded.notify_all();
        }
        // Nobody waits for a connect the stop gave up: it is closed here.
        if (aborted && rc == VELLORA_OK) self->m_wrapper->AbortConnection();
    };
    try {
        std::thread(connect).detach();
    } catch (const std::system_error&) {
        connect();  // no thread to be had: the connect waits here
    }
    std::unique_lock<std::mutex> lock(m_connectLock);
    m_connectEnded.wait(lock, [this] { return !m_connecting || m_aborted; });
    return m_aborted ? VELLORA_CANCELED : m_connectResult;
}

void ServerConnection::Abort() {
    {
        std::lock_guard<std::mutex> lock(m_connectLock);
        m_aborted = true;
        m_connectEnded.notify_all();
        // A connect still under way is closed by its own thread once it returns.
        if (m_connecting) return;
    }
    m_wrapper->AbortConnection();
}
