#include "base/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "base/unicode.h"
#include "base/utf8.h"

namespace kelvane::text {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void appendHex(std::string& out, uint32_t v, int digits) {
  for (int i = digits - 1; i >= 0; --i) out += kHex[(v >> (4 * i)) & 0xF];
}

// nonFinite returns the text of an infinity or NaN, or nullptr.
const char* nonFinite(double f) {
  if (std::isnan(f)) return "NaN";
  if (std::isinf(f)) return f > 0 ? "+Inf" : "-Inf";
  return nullptr;
}

}  // namespace

void AppendQuoted(std::string& out, std::string_view s) {
  out += '"';
  while (!s.empty()) {
    const auto b = static_cast<unsigned char>(s[0]);
    char32_t r = b;
    int width = 1;
    if (b >= 0x80) {
      utf8::Decoded d = utf8::DecodeRune(s);
      r = d.rune;
      width = d.width;
      if (r == utf8::kRuneError && width == 1) {
        out += "\\x";
        appendHex(out, b, 2);
        s.remove_prefix(1);
        continue;
      }
    }
    if (r == '"' || r == '\\') {
      out += '\\';
      out += static_cast<char>(r);
    } else if (unicode::IsPrint(r)) {
      out.append(s.data(), width);
    } else {
      switch (r) {
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        default:
          if (r < ' ') {
            out += "\\x";
            appendHex(out, r, 2);
          } else if (r < 0x10000) {
            out += "\\u";
            appendHex(out, r, 4);
          } else {
            out += "\\U";
            appendHex(out, r, 8);
          }
      }
    }
    s.remove_prefix(width);
  }
  out += '"';
}

std::string Quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  AppendQuoted(out, s);
  return out;
}

std::string QuoteUnlessGraphic(std::string_view s) {
  for (std::string_view rest = s; !rest.empty();) {
    const utf8::Decoded d = utf8::DecodeRune(rest);
    if ((d.rune == utf8::kRuneError && d.width == 1) || !unicode::IsGraphic(d.rune)) return Quote(s);
    rest.remove_prefix(d.width);
  }
  return std::string(s);
}

void AppendEscapedControls(std::string& out, std::string_view s, Keep keep) {
  size_t kept = 0;  // s[kept, i) is still to be copied
  size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b >= 0x20 && b < 0x7f) || b == '\t' || (b == '\n' && keep == Keep::kTabsAndLineFeeds)) {
      ++i;
      continue;
    }
    size_t width = 1;
    char32_t r = b;
    if (b >= 0x80) {
      const utf8::Decoded d = utf8::DecodeRune(s.substr(i));
      const bool invalid = d.rune == utf8::kRuneError && d.width == 1;
      if (!invalid && d.rune > 0x9f) {
        i += static_cast<size_t>(d.width);
        continue;
      }
      if (!invalid) {
        width = static_cast<size_t>(d.width);
        r = d.rune;
      }
    }
    out.append(s, kept, i - kept);
    switch (b) {
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\v': out += "\\v"; break;
      default:
        if (width == 1) {
          out += "\\x";
          appendHex(out, b, 2);
        } else {  // a C1 control
          out += "\\u";
          appendHex(out, r, 4);
        }
    }
    i += width;
    kept = i;
  }
  out.append(s, kept);
}

std::string EscapeControls(std::string_view s, Keep keep) {
  std::string out;
  out.reserve(s.size());
  AppendEscapedControls(out, s, keep);
  return out;
}

std::optional<std::string> Unquote(std::string_view s) {
  if (s.size() < 2 || s.front() != '"' || s.back() != '"') return std::nullopt;
  s = s.substr(1, s.size() - 2);
  std::string out;
  out.reserve(s.size());
  while (!s.empty()) {
    const char c = s[0];
    if (c == '"' || c == '\n') return std::nullopt;
    if (static_cast<unsigned char>(c) >= 0x80) {
      utf8::Decoded d = utf8::DecodeRune(s);
      utf8::AppendRune(out, d.rune);  // an invalid byte becomes U+FFFD
      s.remove_prefix(d.width);
      continue;
    }
    if (c != '\\') {
      out += c;
      s.remove_prefix(1);
      continue;
    }
    if (s.size() < 2) return std::nullopt;
    const char e = s[1];
    s.remove_prefix(2);
    switch (e) {
      case 'a': out += '\a'; continue;
      case 'b': out += '\b'; continue;
      case 'f': out += '\f'; continue;
      case 'n': out += '\n'; continue;
      case 'r': out += '\r'; continue;
      case 't': out += '\t'; continue;
      case 'v': out += '\v'; continue;
      case '\\': out += '\\'; continue;
      case '"': out += '"'; continue;
      case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': {
        if (s.size() < 2) return std::nullopt;
        int v = e - '0';
        for (int i = 0; i < 2; ++i) {
          if (s[i] < '0' || s[i] > '7') return std::nullopt;
          v = v * 8 + (s[i] - '0');
        }
        if (v > 255) return std::nullopt;
        out += static_cast<char>(v);
        s.remove_prefix(2);
        continue;
      }
      case 'x': case 'u': case 'U': {
        const size_t n = e == 'x' ? 2 : e == 'u' ? 4 : 8;
        if (s.size() < n) return std::nullopt;
        uint32_t v = 0;
        for (size_t i = 0; i < n; ++i) {
          const int d = DigitValue(s[i]);
          if (d >= 16) return std::nullopt;
          v = v * 16 + static_cast<uint32_t>(d);
        }
        s.remove_prefix(n);
        if (e == 'x') {
          out += static_cast<char>(v);
        } else {
          if (!utf8::ValidRune(v)) return std::nullopt;
          utf8::AppendRune(out, v);
        }
        continue;
      }
      default:
        return std::nullopt;
    }
  }
  return out;
}

std::string QuoteRune(char32_t r) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(r));
  std::string out = buf;
  // The range check comes first, so IsPrint and AppendRune see no value past the last rune. The
  // letter A gives U+0041 'A'.
  if (r <= utf8::kMaxRune && unicode::IsPrint(r)) {
    out += " '";
    utf8::AppendRune(out, r);
    out += "'";
  }
  return out;
}

std::string FormatFixed(double f) {
  if (const char* s = nonFinite(f)) return s;
  // The largest double has 309 digits before the point; with sign, point, six decimals and the
  // final zero byte that makes 318, which fits.
  char buf[400];
  int n = std::snprintf(buf, sizeof buf, "%.6f", f);
  return std::string(buf, n);
}

// f must be finite: the parsing below relies on an e in the text. FormatShortest and
// json::AppendNumber filter out the rest before calling. Negative zero keeps its sign and gives
// -0.
void AppendShortest(std::string& out, double f) {
  // The shortest digits come from the scientific form ("d.ddde+XX"); the
  // fixed form would give every exact digit of a large whole number.
  char buf[64];
  char* end = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::scientific).ptr;
  const char* p = buf;
  if (*p == '-') out += *p++;
  const char* e = std::find(p, static_cast<const char*>(end), 'e');
  int exp = 0;
  // from_chars takes a minus but not a plus, so the plus is stepped over.
  std::from_chars(e + 1 + (e[1] == '+'), end, exp);
  std::string_view lead(p, 1), rest;
  if (e - p > 2) rest = std::string_view(p + 2, e - p - 2);  // past "d."
  const int n = 1 + static_cast<int>(rest.size());            // significant digits
  if (exp < 0) {
    // 1.5e-07 has exp -7: six zeros after the point, then 15, giving 0.00000015.
    out += "0.";
    out.append(-exp - 1, '0');
    out += lead;
    out += rest;
  } else if (exp >= n - 1) {
    // 1.2e+03 has n 2 and exp 3: 12 and two zeros give 1200. Zero takes this branch too.
    out += lead;
    out += rest;
    out.append(exp - (n - 1), '0');
  } else {
    // 1.2345e+02 has exp 2: 1, then 23, the point and 45 give 123.45.
    out += lead;
    out += rest.substr(0, exp);
    out += '.';
    out += rest.substr(exp);
  }
}

std::string FormatShortest(double f) {
  if (const char* s = nonFinite(f)) return s;
  std::string out;
  AppendShortest(out, f);
  return out;
}

std::string SizeText(size_t n) {
  if (n >= (size_t{1} << 30) && n % (size_t{1} << 30) == 0) return std::to_string(n >> 30) + " GiB";
  if (n >= (size_t{1} << 20) && n % (size_t{1} << 20) == 0) return std::to_string(n >> 20) + " MiB";
  return std::to_string(n) + " bytes";
}

std::string FormatDuration(absl::Duration d) { return absl::FormatDuration(d); }

ParseFailure ParseUnsigned(std::string_view s, uint64_t& out) {
  uint64_t base = 10;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  } else if (s.size() >= 2 && s[0] == '0') {
    base = 8;
    s.remove_prefix(1);
  }
  if (s.empty()) return ParseFailure::kSyntax;
  uint64_t v = 0;
  bool overflow = false;  // the digits are still checked to the end
  for (char c : s) {
    const auto d = static_cast<uint64_t>(DigitValue(c));
    if (d >= base) return ParseFailure::kSyntax;
    if (v > (std::numeric_limits<uint64_t>::max() - d) / base) {
      overflow = true;
    } else {
      v = v * base + d;
    }
  }
  if (overflow) return ParseFailure::kRange;
  out = v;
  return ParseFailure::kNone;
}

ParseFailure ParseInteger(std::string_view s, int64_t& out) {
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  uint64_t v = 0;
  if (ParseFailure f = ParseUnsigned(s, v); f != ParseFailure::kNone) return f;
  const uint64_t limit = neg ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  if (v > limit) return ParseFailure::kRange;
  out = neg ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
  return ParseFailure::kNone;
}

// The result points into the caller's text, which must outlive it. Input of nothing but blanks
// gives an empty view.
std::string_view TrimSpace(std::string_view s) {
  auto space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

std::string Abbreviate(std::string_view s, size_t max) {
  if (s.size() <= max) return std::string(s);
  size_t n = max;
  // Back over continuation bytes, at most the three a sequence may have.
  for (int i = 0; i < 3 && n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80; ++i) --n;
  std::string out(s.substr(0, n));
  out += "...";
  return out;
}

}  // namespace kelvane::text
