#ifndef KELVANE_LAUNCHER_PEER_H_
#define KELVANE_LAUNCHER_PEER_H_

// Connecting to the address a plugin's handshake gave, and making sure
// that what answers there is that plugin: a socket file must be served by
// the process kelvane started or one of its descendants, and a TCP
// address must be on the loopback. The connection counts as made once the
// peer has sent its first bytes (a server of the RPC protocol speaks
// first), so a listener that never answers fails here, by the time given,
// and not on the first call.

#include <sys/types.h>

#include <string>

#include "absl/time/time.h"
#include "base/error.h"

namespace kelvane::launcher {

// ConnectPlugin connects to address on network ("unix" or "tcp") for the
// plugin whose process is child, waiting until until at most, and
// returns the connected descriptor (close-on-exec, blocking), or an error
// that names the address.
Result<int> ConnectPlugin(const std::string& network, const std::string& address, pid_t child,
                          absl::Time until);

// IsDescendant tells whether pid is ancestor or one of its descendants.
bool IsDescendant(pid_t pid, pid_t ancestor);

}  // namespace kelvane::launcher

#endif  // KELVANE_LAUNCHER_PEER_H_
