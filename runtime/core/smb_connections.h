#pragma once
// The connections of this process to a server of shares, ended from outside
// Samba's client library. A request of the library waits for its answer up to
// its time-out, however many other requests found the server gone meanwhile,
// and a context is only freed after a goodbye to each of its connections.
// Once its connections are ended, a request waiting on one returns at once,
// and the context frees without waiting.
//
// Only the receiving side of each connection is shut: the descriptor stays
// the library's to close, nothing is sent to the server (which then closes
// the files held open for this computer when it answers again), and a write
// to it still raises no SIGPIPE.

#include <string>

namespace halvora {

// Shuts the receiving side of every TCP connection of this process to the
// server's SMB ports (445, 139). False when the server's addresses cannot be
// told: nothing is shut then.
bool EndConnectionsTo(const std::string& server);

}  // namespace halvora
