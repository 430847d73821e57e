// A reserved loopback port stays the test's own: while it is held nothing
// else binds it plainly and connects to it are refused, yet a listener that
// reuses the address (as the simulator does) can serve on it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "TestSupport.h"

namespace {

sockaddr_in Loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    return a;
}

// A socket bound to the port (reusing the address when asked); -1 when bind failed.
int BoundTo(int port, bool reuseAddress) {
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    if (reuseAddress) setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    const sockaddr_in a = Loopback(port);
    if (bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        close(s);
        return -1;
    }
    return s;
}

bool Connects(int port) {
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in a = Loopback(port);
    const bool connected = connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return connected;
}

TEST(ReservedLoopbackPort, IsHeldAgainstOthersYetAReusingListenerServesOnIt) {
    const veqtest::ReservedLoopbackPort reserved;
    ASSERT_GT(reserved.Port(), 0);
    EXPECT_EQ(BoundTo(reserved.Port(), false), -1) << "a plain bind took the held port";
    EXPECT_FALSE(Connects(reserved.Port()));

    const int listener = BoundTo(reserved.Port(), true);
    ASSERT_GE(listener, 0);
    ASSERT_EQ(listen(listener, 4), 0);
    EXPECT_TRUE(Connects(reserved.Port()));
    close(listener);
}

}  // namespace
