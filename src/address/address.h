#ifndef KELVANE_ADDRESS_ADDRESS_H_
#define KELVANE_ADDRESS_ADDRESS_H_

// Socket addresses read from text: IPv4 and IPv6 addresses (a host, a
// network in CIDR form, or an endpoint with a port) and Unix socket paths,
// with equality and containment over unsigned 128-bit arithmetic.
//
// Endpoints ("host:port", "[v6]:port") may name their host and port: names
// are looked up with the system's resolver (resolve.h), which gives up
// after a short time, so a name that does not resolve is simply no address.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/error.h"

namespace kelvane::address {

using Uint128 = unsigned __int128;

// An IPv4 address: the address as given, its netmask (all ones for a host)
// and its port (0 when the text names none).
struct IPv4Addr {
  uint32_t address = 0;
  uint32_t mask = 0;
  uint16_t port = 0;
};

// An IPv6 address; IPv4-mapped addresses keep their 16-byte form.
struct IPv6Addr {
  Uint128 address = 0;
  Uint128 mask = 0;
  uint16_t port = 0;
};

struct UnixSock {
  std::string path;
};

using SockAddr = std::variant<IPv4Addr, IPv6Addr, UnixSock>;

// ParseIPv4 reads text as an IPv4 address, trying in order:
//   - a trailing "/" and eight characters each "0" or "f" (a netmask some
//     clients write in hexadecimal) is cut off first;
//   - a CIDR block whose address is dotted-decimal (prefix 0 to 32) or an
//     IPv4-mapped IPv6 address (prefix 0 to 128; 96 and more count from
//     bit 96, shorter ones give the first 32 bits of the 128-bit mask); the
//     address stays as given, not reduced to its network;
//   - "host:port" that resolves to an IPv4 endpoint (mask all ones);
//   - a bare address with an IPv4 form (dotted decimal, whose parts may have
//     leading zeros and are read as decimal, or ::ffff:a.b.c.d).
std::optional<IPv4Addr> ParseIPv4(std::string_view text);

// ParseIPv6 reads text as an IPv6 address. Text in which a "." comes before
// any ":", or that has no ":", is none. Then, in order: an endpoint that
// resolves to IPv6 ("[addr]:port", "name:port"; mask all ones); a bare
// address, optionally in square brackets, without a zone; a CIDR block
// (mask from the prefix, the address as given).
std::optional<IPv6Addr> ParseIPv6(std::string_view text);

// ParseSockAddr tries IPv4, then IPv6; text that is neither, is longer than
// one character and starts with "." or "/" or contains a "/" is a Unix
// socket path. Anything else fails with "could not parse sockaddr".
Result<SockAddr> ParseSockAddr(std::string_view text);

// Equal: same kind, and the same address, mask and port (IP), or the same
// path byte for byte (Unix).
bool Equal(const SockAddr& a, const SockAddr& b);

// Contains tells whether inner's range of addresses lies within outer's
// (ports ignored). Addresses of different families never contain each
// other, and a Unix socket contains nothing and is contained by nothing.
bool Contains(const SockAddr& outer, const SockAddr& inner);

}  // namespace kelvane::address

#endif  // KELVANE_ADDRESS_ADDRESS_H_
