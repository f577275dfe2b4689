#include "launcher/handshake.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "launcher/internal/messages.h"
#include "launcher/internal/text.h"

namespace kelvane::launcher {
namespace {

namespace msg = internal::msg;

constexpr size_t kMaxFields = 6;
constexpr size_t kMinFields = 4;
// A certificate field is looked at only when it is longer than this.
constexpr size_t kMinCertField = 50;

// splitFields splits at '|' into at most kMaxFields fields; the last keeps
// any further '|'.
std::vector<std::string_view> splitFields(std::string_view s) {
  std::vector<std::string_view> out;
  while (out.size() + 1 < kMaxFields) {
    const size_t bar = s.find('|');
    if (bar == std::string_view::npos) break;
    out.push_back(s.substr(0, bar));
    s.remove_prefix(bar + 1);
  }
  out.push_back(s);
  return out;
}

// parseInt reads a decimal 64-bit integer with an optional sign. Digits
// are taken until the first that is not one (a syntax error) or until the
// magnitude overflows 64 unsigned bits (a range error), whichever comes
// first.
Result<int64_t> parseInt(std::string_view s) {
  size_t i = 0;
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    i = 1;
  }
  if (i == s.size()) return Error::New(msg::AtoiSyntax(s));
  constexpr uint64_t kMax = UINT64_MAX;
  constexpr uint64_t kCutoff = kMax / 10 + 1;
  uint64_t n = 0;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c < '0' || c > '9') return Error::New(msg::AtoiSyntax(s));
    if (n >= kCutoff) return Error::New(msg::AtoiRange(s));
    const uint64_t next = n * 10 + static_cast<uint64_t>(c - '0');
    if (next < n) return Error::New(msg::AtoiRange(s));
    n = next;
  }
  constexpr uint64_t kLimit = uint64_t{1} << 63;
  if (!neg && n >= kLimit) return Error::New(msg::AtoiRange(s));
  if (neg && n > kLimit) return Error::New(msg::AtoiRange(s));
  return neg ? static_cast<int64_t>(0 - n) : static_cast<int64_t>(n);
}

// checkTCPAddress accepts host:port, with an IPv6 host in brackets and a
// decimal port of 0 to 65535. Names are resolved when connecting.
Error checkTCPAddress(std::string_view addr) {
  auto fail = [&](std::string_view what) { return Error::New(msg::AddressError(addr, what)); };
  const size_t colon = addr.rfind(':');
  if (colon == std::string_view::npos) return fail(msg::kMissingPort);
  // No '[' may appear from openFrom on, no ']' from closeFrom on.
  size_t openFrom = 0, closeFrom = 0;
  if (addr[0] == '[') {
    const size_t close = addr.find(']');
    if (close == std::string_view::npos) return fail(msg::kMissingBracket);
    if (close + 1 == addr.size()) return fail(msg::kMissingPort);
    if (close + 1 != colon) return fail(addr[close + 1] == ':' ? msg::kTooManyColons : msg::kMissingPort);
    openFrom = 1;
    closeFrom = close + 1;
  } else if (addr.substr(0, colon).find(':') != std::string_view::npos) {
    return fail(msg::kTooManyColons);
  }
  if (addr.substr(openFrom).find('[') != std::string_view::npos) return fail(msg::kUnexpectedOpen);
  if (addr.substr(closeFrom).find(']') != std::string_view::npos) return fail(msg::kUnexpectedClose);
  const std::string_view port = addr.substr(colon + 1);
  if (port.empty() || port.size() > 5) return fail(msg::kInvalidPort);
  int n = 0;
  for (char c : port) {
    if (c < '0' || c > '9') return fail(msg::kInvalidPort);
    n = n * 10 + (c - '0');
  }
  if (n > 65535) return fail(msg::kInvalidPort);
  return Error();
}

int base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// decodeBase64 reads the standard alphabet, with or without the trailing
// '=' padding; line breaks are skipped. Errors name the offending byte.
Result<std::string> decodeBase64(std::string_view s) {
  std::string out;
  out.reserve(s.size() / 4 * 3 + 2);
  uint32_t acc = 0;
  int n = 0;          // characters of the current group of four
  size_t last = 0;    // offset of the last data character
  size_t i = 0;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '\r' || c == '\n') continue;
    if (c == '=') break;
    const int v = base64Value(c);
    if (v < 0) return Error::New(msg::IllegalBase64(i));
    acc = acc << 6 | static_cast<uint32_t>(v);
    last = i;
    if (++n == 4) {
      out += static_cast<char>(acc >> 16);
      out += static_cast<char>(acc >> 8);
      out += static_cast<char>(acc);
      acc = 0;
      n = 0;
    }
  }
  if (i < s.size()) {
    // Padding completes a group of two or three characters, and nothing
    // but line breaks follows it.
    if (n < 2) return Error::New(msg::IllegalBase64(i));
    int need = 4 - n;
    for (; i < s.size(); ++i) {
      const char c = s[i];
      if (c == '\r' || c == '\n') continue;
      if (c != '=' || need == 0) return Error::New(msg::IllegalBase64(i));
      --need;
    }
    if (need > 0) return Error::New(msg::IllegalBase64(s.size()));
  }
  switch (n) {
    case 1: return Error::New(msg::IllegalBase64(last));
    case 2: out += static_cast<char>(acc >> 4); break;
    case 3:
      out += static_cast<char>(acc >> 10);
      out += static_cast<char>(acc >> 2);
      break;
  }
  return out;
}

}  // namespace

Result<Handshake> ParseHandshake(std::string_view line, std::span<const int> versions,
                                 std::span<const std::string> allowed) {
  line = internal::TrimSpace(line);
  const std::vector<std::string_view> f = splitFields(line);
  if (f.size() < kMinFields) return Error::New(msg::UnrecognizedMessage(line));

  Result<int64_t> core = parseInt(f[0]);
  if (!core.ok()) return Error::New(msg::CoreVersionParse(core.error().Message()));
  if (*core != kCoreProtocolVersion) return Error::New(msg::CoreVersionMismatch(f[0], kCoreProtocolVersion));

  Result<int64_t> version = parseInt(f[1]);
  if (!version.ok()) return Error::New(msg::ProtocolVersionParse(f[1], version.error().Message()));
  if (std::find(versions.begin(), versions.end(), *version) == versions.end()) {
    return Error::New(msg::ProtocolVersionMismatch(*version, internal::ListText(versions)));
  }

  Handshake h;
  h.version = static_cast<int>(*version);
  h.network = std::string(f[2]);
  h.address = std::string(f[3]);
  // An address error waits until the protocol and the certificate have
  // been checked.
  Error addrErr;
  const bool hasNul = f[3].find('\0') != std::string_view::npos;
  if (h.network == "tcp") {
    addrErr = hasNul ? Error::New(msg::AddressNul(f[3])) : checkTCPAddress(f[3]);
  } else if (h.network == "unix") {
    if (hasNul) addrErr = Error::New(msg::SocketPathNul(f[3]));
  } else {
    addrErr = Error::New(msg::UnknownAddressType(f[2]));
  }

  h.protocol = f.size() >= 5 ? std::string(f[4]) : "netrpc";
  if (std::find(allowed.begin(), allowed.end(), h.protocol) == allowed.end()) {
    return Error::New(msg::UnsupportedProtocol(h.protocol, internal::ListText(allowed)));
  }

  if (f.size() >= 6 && f[5].size() > kMinCertField) {
    Result<std::string> der = decodeBase64(f[5]);
    if (!der.ok()) return Error::New(msg::ServerCert(der.error().Message()));
    h.cert = std::move(*der);
  }

  if (addrErr) return addrErr;
  return h;
}

}  // namespace kelvane::launcher
