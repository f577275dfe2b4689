#ifndef KELVANE_BASE_UTF8_H_
#define KELVANE_BASE_UTF8_H_

// Strict UTF-8 decoding and encoding. Overlong forms, surrogates and code
// points above U+10FFFF are invalid and decode as kRuneError with width 1.

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvane::utf8 {

constexpr char32_t kRuneError = 0xFFFD;
constexpr char32_t kMaxRune = 0x10FFFF;

struct Decoded {
  char32_t rune;
  int width;  // bytes consumed: 0 only for empty input
};

// DecodeRune decodes the first character of s.
Decoded DecodeRune(std::string_view s);
// ValidRune reports whether r is a code point that UTF-8 can encode.
bool ValidRune(char32_t r);
// AppendRune appends the encoding of r (kRuneError when r is invalid).
void AppendRune(std::string& out, char32_t r);
// Valid reports whether s is entirely valid UTF-8.
bool Valid(std::string_view s);

}  // namespace kelvane::utf8

#endif  // KELVANE_BASE_UTF8_H_
