#ifndef KELVANE_ADDRESS_RESOLVE_H_
#define KELVANE_ADDRESS_RESOLVE_H_

// Host and service names through the system's resolver (getaddrinfo).
//
// A lookup runs on a thread of its own and is abandoned after
// kLookupTimeout: the caller gets no answer, and the thread ends by itself
// once the resolver returns. So a name that cannot be resolved (no network,
// an unreachable name server) costs a caller at most kLookupTimeout.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "address/address.h"

namespace kelvane::address {

inline constexpr std::chrono::milliseconds kLookupTimeout{2000};

enum class Family { kIPv4, kIPv6 };

// LookupHost gives the first address of the family that name resolves to,
// in 16-byte form (an IPv4 address as ::ffff:a.b.c.d). IPv6 answers that
// are IPv4-mapped do not count. Only domain names are looked up: texts
// such as "127.1" or "0x7f.1", which the resolver would read as numbers,
// and names with characters a domain name cannot have give no answer.
std::optional<Uint128> LookupHost(std::string_view name, Family family);

// LookupService gives the TCP port of a service name known to the system
// ("http" is 80 on most machines). Names must start with a letter.
std::optional<uint16_t> LookupService(std::string_view name);

}  // namespace kelvane::address

#endif  // KELVANE_ADDRESS_RESOLVE_H_
