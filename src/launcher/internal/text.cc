/*
 * Trims and lower-cases UTF-8 text one decoded character at a time, and turns error numbers and
 * lists into text for messages. TrimSpace returns a view into its argument, whose bytes must
 * outlive the result; the other functions return new strings. Both ListText overloads share one
 * template and differ only in how an item becomes text.
 */
#include "launcher/internal/text.h"

#include <cstring>

#include "base/unicode.h"
#include "base/utf8.h"

namespace kelvane::launcher::internal {

std::string_view TrimSpace(std::string_view s) {
  size_t start = 0;
  while (start < s.size()) {
    const utf8::Decoded d = utf8::DecodeRune(s.substr(start));
    // A real U+FFFD in the text is three bytes wide, so width 1 marks a byte that does not decode.
    const bool invalid = d.rune == utf8::kRuneError && d.width == 1;
    if (invalid || !unicode::IsSpace(d.rune)) break;
    start += d.width;
  }
  size_t end = start;
  // Scans forward and moves end past each character that is not space, so inner spaces stay. For "
  // a b \n" start is 1 and end finishes at 4, which gives "a b".
  for (size_t i = start; i < s.size();) {
    const utf8::Decoded d = utf8::DecodeRune(s.substr(i));
    const bool invalid = d.rune == utf8::kRuneError && d.width == 1;
    i += d.width;
    if (invalid || !unicode::IsSpace(d.rune)) end = i;
  }
  return s.substr(start, end - start);
}

std::string ToLower(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = s[i];
    if (c < 0x80) {
      out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
      ++i;
      continue;
    }
    const utf8::Decoded d = utf8::DecodeRune(s.substr(i));
    utf8::AppendRune(out, unicode::ToLower(d.rune));
    i += d.width;
  }
  return out;
}

std::string ErrnoText(int err) {
  char buf[256];
  // The GNU strerror_r returns the text, which need not be in buf.
  std::string text = strerror_r(err, buf, sizeof buf);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

namespace {

template <class T, class F>
std::string listText(std::span<const T> items, F text) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ' ';
    out += text(items[i]);
  }
  out += ']';
  return out;
}

}  // namespace

std::string ListText(std::span<const std::string> items) {
  return listText(items, [](const std::string& s) { return s; });
}

std::string ListText(std::span<const int> items) {
  return listText(items, [](int v) { return std::to_string(v); });
}

}  // namespace kelvane::launcher::internal
