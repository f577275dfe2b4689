#include "address/resolve.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <string>

#include "address/internal/timed.h"

namespace kelvane::address {

namespace {

constexpr Uint128 kMappedPrefix = Uint128{0xffff} << 32;

// isDomainName: labels of letters, digits, "-" and "_" of 1 to 63 bytes
// separated by single dots (a trailing dot allowed), no label starting or
// ending with "-", at most 253 bytes besides the trailing dot, and not all
// digits.
bool isDomainName(std::string_view s) {
  const size_t n = s.size();
  if (n == 0 || n > 254 || (n == 254 && s.back() != '.')) return false;
  char last = '.';
  bool nonNumeric = false;
  size_t label = 0;
  for (const char c : s) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_') {
      nonNumeric = true;
      ++label;
    } else if (c >= '0' && c <= '9') {
      ++label;
    } else if (c == '-') {
      if (last == '.') return false;
      nonNumeric = true;
      ++label;
    } else if (c == '.') {
      if (last == '.' || last == '-' || label == 0 || label > 63) return false;
      label = 0;
    } else {
      return false;
    }
    last = c;
  }
  return last != '-' && label <= 63 && nonNumeric;
}

std::optional<Uint128> firstAddress(const std::string& name, Family family) {
  addrinfo hints{};
  hints.ai_family = family == Family::kIPv4 ? AF_INET : AF_INET6;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* list = nullptr;
  if (getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0) return std::nullopt;
  std::optional<Uint128> found;
  for (const addrinfo* ai = list; ai != nullptr && !found; ai = ai->ai_next) {
    if (ai->ai_family == AF_INET && family == Family::kIPv4) {
      const auto* sin = reinterpret_cast<const sockaddr_in*>(ai->ai_addr);
      found = kMappedPrefix | ntohl(sin->sin_addr.s_addr);
    } else if (ai->ai_family == AF_INET6 && family == Family::kIPv6) {
      const auto* sin6 = reinterpret_cast<const sockaddr_in6*>(ai->ai_addr);
      Uint128 v = 0;
      for (const uint8_t b : sin6->sin6_addr.s6_addr) v = (v << 8) | b;
      if ((v >> 32) != (kMappedPrefix >> 32)) found = v;
    }
  }
  freeaddrinfo(list);
  return found;
}

std::optional<uint16_t> servicePort(const std::string& name) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* list = nullptr;
  if (getaddrinfo(nullptr, name.c_str(), &hints, &list) != 0) return std::nullopt;
  std::optional<uint16_t> port;
  if (list != nullptr && list->ai_family == AF_INET) {
    port = ntohs(reinterpret_cast<const sockaddr_in*>(list->ai_addr)->sin_port);
  }
  freeaddrinfo(list);
  return port;
}

}  // namespace

std::optional<Uint128> LookupHost(std::string_view name, Family family) {
  if (!isDomainName(name)) return std::nullopt;
  std::string host(name);
  // The resolver reads forms such as "0x7f.1" as IPv4 numbers; those are
  // not names.
  in_addr numeric{};
  if (inet_aton(host.c_str(), &numeric) != 0) return std::nullopt;
  return internal::Timed<Uint128>([host, family] { return firstAddress(host, family); }, kLookupTimeout);
}

std::optional<uint16_t> LookupService(std::string_view name) {
  // The resolver reads a service that starts with a digit, a sign or white
  // space as a number; only names are asked for.
  if (name.empty() || name.size() > 255) return std::nullopt;
  const char c = name[0];
  if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return std::nullopt;
  for (const char ch : name) {
    if (ch <= ' ' || ch == 0x7f) return std::nullopt;
  }
  std::string service(name);
  return internal::Timed<uint16_t>([service] { return servicePort(service); }, kLookupTimeout);
}

}  // namespace kelvane::address
