#ifndef KELVANE_LAUNCHER_HANDSHAKE_H_
#define KELVANE_LAUNCHER_HANDSHAKE_H_

// The handshake is the first line a plugin writes to its standard output:
//
//   CORE-VERSION|APP-VERSION|NETWORK|ADDRESS[|PROTOCOL[|CERT]]
//
// for example "1|1|tcp|127.0.0.1:1234|grpc". ParseHandshake checks it the
// way the launcher's start does and returns what the launcher needs to
// connect, or the error that fails the start.

#include <span>
#include <string>
#include <string_view>

#include "base/error.h"

namespace kelvane::launcher {

// kCoreProtocolVersion is the only core protocol version this launcher speaks.
inline constexpr int kCoreProtocolVersion = 1;

struct Handshake {
  int version = 0;       // the application protocol version agreed on
  std::string network;   // "tcp" or "unix"
  std::string address;   // host:port (not resolved) or a socket path
  std::string protocol;  // "netrpc" when the line names none
  std::string cert;      // decoded DER bytes of the server certificate, or empty
};

// ParseHandshake reads line against the supported application protocol
// versions and the allowed protocols (for example {"grpc"}). Errors carry
// the launcher's fixed texts. A tcp address is checked for the host:port
// form (port 0 to 65535, an IPv6 host in brackets) but not resolved; an
// address or socket path holding a NUL byte is an error. What an error
// quotes of the line has its control characters escaped.
Result<Handshake> ParseHandshake(std::string_view line, std::span<const int> versions,
                                 std::span<const std::string> allowed);

}  // namespace kelvane::launcher

#endif  // KELVANE_LAUNCHER_HANDSHAKE_H_
