#include "address/address.h"

#include "address/resolve.h"
#include "base/text.h"

namespace kelvane::address {

namespace {

constexpr Uint128 kAllOnes = ~Uint128{0};
constexpr Uint128 kMappedPrefix = Uint128{0xffff} << 32;
// Numbers in addresses, prefix lengths and ports stop being read here.
constexpr uint32_t kBig = 0xFFFFFF;

Uint128 mask128(int bits) { return bits == 0 ? 0 : kAllOnes << (128 - bits); }
uint32_t mask32(int bits) { return bits == 0 ? 0 : ~uint32_t{0} << (32 - bits); }

// leadingDecimal reads the decimal digits at the start of s: their value
// and count, or nothing when there are none or the value reaches kBig.
struct Number {
  uint32_t value;
  size_t width;
};
std::optional<Number> leadingDecimal(std::string_view s) {
  uint32_t n = 0;
  size_t i = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    n = n * 10 + static_cast<uint32_t>(s[i] - '0');
    if (n >= kBig) return std::nullopt;
  }
  if (i == 0) return std::nullopt;
  return Number{n, i};
}

// dottedIPv4 reads exactly four decimal parts of 0 to 255 separated by
// dots; leading zeros are allowed and do not make a part octal.
std::optional<uint32_t> dottedIPv4(std::string_view s) {
  uint32_t v = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (s.empty() || s[0] != '.') return std::nullopt;
      s.remove_prefix(1);
    }
    const std::optional<Number> n = leadingDecimal(s);
    if (!n || n->value > 0xFF) return std::nullopt;
    v = (v << 8) | n->value;
    s.remove_prefix(n->width);
  }
  if (!s.empty()) return std::nullopt;
  return v;
}

// colonIPv6 reads the standard textual form: up to eight groups of one to
// four hexadecimal digits, at most one "::" standing for one or more zero
// groups, and optionally a dotted IPv4 address in place of the last two
// groups. No zone.
std::optional<Uint128> colonIPv6(std::string_view s) {
  uint16_t groups[8] = {};
  int n = 0;           // groups read
  int ellipsis = -1;   // where "::" stands, in groups
  if (s.size() >= 2 && s[0] == ':' && s[1] == ':') {
    ellipsis = 0;
    s.remove_prefix(2);
  }
  while (!s.empty() && n < 8) {
    size_t width = 0;
    uint32_t value = 0;
    while (width < s.size() && text::DigitValue(s[width]) < 16) {
      if (width < 8) value = (value << 4) | static_cast<uint32_t>(text::DigitValue(s[width]));
      ++width;
    }
    if (width == 0) return std::nullopt;
    if (width < s.size() && s[width] == '.') {
      // A trailing IPv4 address: only as the last 32 bits.
      if ((ellipsis < 0 && n != 6) || n > 6) return std::nullopt;
      const std::optional<uint32_t> v4 = dottedIPv4(s);
      if (!v4) return std::nullopt;
      groups[n++] = static_cast<uint16_t>(*v4 >> 16);
      groups[n++] = static_cast<uint16_t>(*v4);
      s = {};
      break;
    }
    if (width > 4) return std::nullopt;
    groups[n++] = static_cast<uint16_t>(value);
    s.remove_prefix(width);
    if (s.empty()) break;
    if (s[0] != ':' || s.size() == 1) return std::nullopt;
    s.remove_prefix(1);
    if (s[0] == ':') {
      if (ellipsis >= 0) return std::nullopt;
      ellipsis = n;
      s.remove_prefix(1);
    }
  }
  if (!s.empty()) return std::nullopt;
  if (n < 8) {
    if (ellipsis < 0) return std::nullopt;
    const int gap = 8 - n;
    for (int j = n - 1; j >= ellipsis; --j) groups[j + gap] = groups[j];
    for (int j = ellipsis; j < ellipsis + gap; ++j) groups[j] = 0;
  } else if (ellipsis >= 0) {
    return std::nullopt;  // "::" must stand for at least one group
  }
  Uint128 v = 0;
  for (const uint16_t g : groups) v = (v << 16) | g;
  return v;
}

// parseIP reads a bare address, dotted or colon form by whichever of "."
// and ":" comes first, and gives its 16-byte form.
std::optional<Uint128> parseIP(std::string_view s) {
  for (const char c : s) {
    if (c == '.') {
      const std::optional<uint32_t> v4 = dottedIPv4(s);
      if (!v4) return std::nullopt;
      return kMappedPrefix | *v4;
    }
    if (c == ':') return colonIPv6(s);
  }
  return std::nullopt;
}

// to4 gives the IPv4 form of a 16-byte address, if it has one.
std::optional<uint32_t> to4(Uint128 v) {
  if ((v >> 32) != (kMappedPrefix >> 32)) return std::nullopt;
  return static_cast<uint32_t>(v);
}

// A CIDR block "address/prefix": the address in 16-byte form, whether it
// was written dotted, and the prefix length (at most 32 for a dotted
// address, 128 otherwise).
struct Cidr {
  Uint128 ip;
  bool dotted;
  int bits;
};
std::optional<Cidr> parseCIDR(std::string_view s) {
  const size_t slash = s.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view addr = s.substr(0, slash), prefix = s.substr(slash + 1);
  Cidr c{};
  if (const std::optional<uint32_t> v4 = dottedIPv4(addr)) {
    c = {kMappedPrefix | *v4, true, 0};
  } else if (const std::optional<Uint128> v6 = colonIPv6(addr)) {
    c = {*v6, false, 0};
  } else {
    return std::nullopt;
  }
  const std::optional<Number> n = leadingDecimal(prefix);
  if (!n || n->width != prefix.size() || n->value > (c.dotted ? 32u : 128u)) return std::nullopt;
  c.bits = static_cast<int>(n->value);
  return c;
}

// splitHostPort cuts "host:port" or "[host]:port" at the last ":". A host
// without brackets has no ":"; brackets appear only around the host.
struct HostPort {
  std::string_view host, port;
};
std::optional<HostPort> splitHostPort(std::string_view s) {
  const size_t colon = s.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view host;
  size_t j = 0, k = 0;
  if (s[0] == '[') {
    const size_t end = s.find(']');
    if (end == std::string_view::npos || end + 1 != colon) return std::nullopt;
    host = s.substr(1, end - 1);
    j = 1;
    k = end + 1;
  } else {
    host = s.substr(0, colon);
    if (host.find(':') != std::string_view::npos) return std::nullopt;
  }
  if (s.find('[', j) != std::string_view::npos) return std::nullopt;
  if (s.find(']', k) != std::string_view::npos) return std::nullopt;
  return HostPort{host, s.substr(colon + 1)};
}

// lookupPort: empty is 0, digits are a number up to 65535, anything else
// a service name.
std::optional<uint16_t> lookupPort(std::string_view port) {
  if (port.empty()) return 0;
  if (port[0] >= '0' && port[0] <= '9') {
    const std::optional<Number> n = leadingDecimal(port);
    if (!n || n->width != port.size() || n->value > 0xFFFF) return std::nullopt;
    return static_cast<uint16_t>(n->value);
  }
  return LookupService(port);
}

// hostLiteral reads an endpoint's host as an address when it is one: a
// dotted address, or a colon form that may carry a zone ("fe80::1%eth0";
// the zone is dropped).
struct Literal {
  bool isLiteral;
  std::optional<Uint128> ip;
};
Literal hostLiteral(std::string_view host) {
  for (const char c : host) {
    if (c == '.') {
      const std::optional<uint32_t> v4 = dottedIPv4(host);
      if (!v4) return {false, std::nullopt};
      return {true, kMappedPrefix | *v4};
    }
    if (c == ':') {
      const size_t pct = host.rfind('%');
      if (pct != std::string_view::npos && pct > 0) host = host.substr(0, pct);
      const std::optional<Uint128> v6 = colonIPv6(host);
      return {v6.has_value(), v6};
    }
  }
  return {false, std::nullopt};
}

// resolveEndpoint reads "host:port" as a TCP endpoint of the family: the
// port first, then the host, an address of that family or a name.
struct Endpoint {
  Uint128 ip;
  uint16_t port;
};
std::optional<Endpoint> resolveEndpoint(std::string_view s, Family family) {
  const std::optional<HostPort> hp = splitHostPort(s);
  if (!hp || hp->host.empty()) return std::nullopt;
  const std::optional<uint16_t> port = lookupPort(hp->port);
  if (!port) return std::nullopt;
  std::optional<Uint128> ip;
  if (const Literal lit = hostLiteral(hp->host); lit.isLiteral) {
    ip = lit.ip;
  } else {
    ip = LookupHost(hp->host, family);
  }
  if (!ip || to4(*ip).has_value() != (family == Family::kIPv4)) return std::nullopt;
  return Endpoint{*ip, *port};
}

// hasHexNetmaskSuffix: "/" and eight characters each "0" or "f" at the end.
bool hasHexNetmaskSuffix(std::string_view s) {
  if (s.size() < 9 || s[s.size() - 9] != '/') return false;
  for (const char c : s.substr(s.size() - 8)) {
    if (c != '0' && c != 'f') return false;
  }
  return true;
}

}  // namespace

std::optional<IPv4Addr> ParseIPv4(std::string_view text) {
  std::string_view s = text;
  if (hasHexNetmaskSuffix(s)) s.remove_suffix(9);
  if (const std::optional<Cidr> c = parseCIDR(s)) {
    const std::optional<uint32_t> v4 = to4(c->ip);
    if (!v4) return std::nullopt;
    uint32_t mask;
    if (c->dotted) {
      mask = mask32(c->bits);
    } else if (c->bits >= 96) {
      mask = mask32(c->bits - 96);
    } else {
      mask = static_cast<uint32_t>(mask128(c->bits) >> 96);
    }
    return IPv4Addr{*v4, mask, 0};
  }
  if (const std::optional<Endpoint> ep = resolveEndpoint(s, Family::kIPv4)) {
    return IPv4Addr{static_cast<uint32_t>(ep->ip), ~uint32_t{0}, ep->port};
  }
  if (const std::optional<Uint128> ip = parseIP(s)) {
    const std::optional<uint32_t> v4 = to4(*ip);
    if (!v4) return std::nullopt;
    return IPv4Addr{*v4, ~uint32_t{0}, 0};
  }
  return std::nullopt;
}

std::optional<IPv6Addr> ParseIPv6(std::string_view text) {
  bool colonFirst = false;
  for (const char c : text) {
    if (c == '.') break;
    if (c == ':') {
      colonFirst = true;
      break;
    }
  }
  if (!colonFirst) return std::nullopt;
  if (const std::optional<Endpoint> ep = resolveEndpoint(text, Family::kIPv6)) {
    return IPv6Addr{ep->ip, kAllOnes, ep->port};
  }
  std::string_view s = text;
  if (s.size() > 2 && s.front() == '[' && s.back() == ']') s = s.substr(1, s.size() - 2);
  if (const std::optional<Uint128> ip = parseIP(s)) return IPv6Addr{*ip, kAllOnes, 0};
  if (const std::optional<Cidr> c = parseCIDR(s); c && !c->dotted) {
    return IPv6Addr{c->ip, mask128(c->bits), 0};
  }
  return std::nullopt;
}

Result<SockAddr> ParseSockAddr(std::string_view text) {
  if (std::optional<IPv4Addr> v4 = ParseIPv4(text)) return SockAddr(*v4);
  if (std::optional<IPv6Addr> v6 = ParseIPv6(text)) return SockAddr(*v6);
  if (text.size() > 1 && (text[0] == '.' || text[0] == '/' || text.find('/') != std::string_view::npos)) {
    return SockAddr(UnixSock{std::string(text)});
  }
  return Error::New("could not parse sockaddr");
}

bool Equal(const SockAddr& a, const SockAddr& b) {
  if (a.index() != b.index()) return false;
  if (const auto* x = std::get_if<IPv4Addr>(&a)) {
    const auto& y = std::get<IPv4Addr>(b);
    return x->address == y.address && x->mask == y.mask && x->port == y.port;
  }
  if (const auto* x = std::get_if<IPv6Addr>(&a)) {
    const auto& y = std::get<IPv6Addr>(b);
    return x->address == y.address && (x->address & x->mask) == (y.address & y.mask) && x->mask == y.mask &&
           x->port == y.port;
  }
  return std::get<UnixSock>(a).path == std::get<UnixSock>(b).path;
}

bool Contains(const SockAddr& outer, const SockAddr& inner) {
  if (outer.index() != inner.index()) return false;
  if (const auto* x = std::get_if<IPv4Addr>(&outer)) {
    const auto& y = std::get<IPv4Addr>(inner);
    const uint32_t xFirst = x->address & x->mask, xLast = xFirst | ~x->mask;
    const uint32_t yFirst = y.address & y.mask, yLast = yFirst | ~y.mask;
    return xFirst <= yFirst && xLast >= yLast;
  }
  if (const auto* x = std::get_if<IPv6Addr>(&outer)) {
    const auto& y = std::get<IPv6Addr>(inner);
    const Uint128 xFirst = x->address & x->mask, xLast = xFirst | ~x->mask;
    const Uint128 yFirst = y.address & y.mask, yLast = yFirst | ~y.mask;
    return xFirst <= yFirst && xLast >= yLast;
  }
  return false;  // a socket path contains nothing
}

}  // namespace kelvane::address
