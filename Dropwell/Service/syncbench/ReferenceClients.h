// Two minimal clients that mirror every job of the given mailboxes into
// folders of the same names below a destination, for the sync benchmark's
// reference: each job is fetched through the SDK piece by piece (1 MiB, as the
// service asks), written to a hidden file in its folder and renamed to its
// name. The serial client fetches, writes and renames one job after the
// other; the client fetching ahead writes job N while a thread of its own
// fetches the jobs after it, in order, at most four ahead. Neither checks
// anything the service checks: they show what the transfer and the writes
// alone cost.
#pragma once

#include <string>
#include <vector>

namespace syncbench {

enum class ClientKind { Serial, FetchingAhead };

// Mirrors the mailboxes from the controller on 127.0.0.1:port into
// destination/<mailbox>/; 0 on success, else a message on stderr and 1.
int RunClient(ClientKind kind, int port, const std::vector<std::string>& mailboxes, const std::string& destination);

}  // namespace syncbench
