#ifndef KELVANE_BASE_INTERNAL_JSON_MESSAGES_H_
#define KELVANE_BASE_INTERNAL_JSON_MESSAGES_H_

// The messages of the JSON reader and writer, in one place.

#include <cstdio>
#include <string>
#include <string_view>

#include "base/error.h"

namespace kelvane::json::internal {

// QuoteChar writes a byte as 'c', or with an escape when it is not
// printable ASCII: '\n', '\x00'.
inline std::string QuoteChar(char c) {
  switch (c) {
    case '\'': return "'\\''";
    case '\n': return "'\\n'";
    case '\r': return "'\\r'";
    case '\t': return "'\\t'";
    default: break;
  }
  const auto b = static_cast<unsigned char>(c);
  if (b >= 0x20 && b < 0x7f) return std::string{'\'', c, '\''};
  char buf[8];
  std::snprintf(buf, sizeof buf, "'\\x%02x'", b);
  return buf;
}

inline Error TooLarge() { return Error::New("JSON text too large: the limit is 1 GiB"); }
inline Error TooDeep() { return Error::New("JSON text nested too deeply"); }
inline Error UnexpectedEnd() { return Error::New("unexpected end of JSON input"); }
// InvalidCharacter: "invalid character 'x' looking for beginning of value
// at offset 3"; context says what was expected or being read.
inline Error InvalidCharacter(char c, std::string_view context, size_t off) {
  return Error::New("invalid character " + QuoteChar(c) + " " + std::string(context) + " at offset " +
                    std::to_string(off));
}
inline Error InvalidUtf8(size_t off) { return Error::New("invalid UTF-8 at offset " + std::to_string(off)); }
inline Error InvalidSurrogate(size_t off) {
  return Error::New("invalid surrogate escape in string literal at offset " + std::to_string(off));
}
inline Error NumberOutOfRange(std::string_view number, size_t off) {
  return Error::New("number " + std::string(number) + " at offset " + std::to_string(off) + " is out of range");
}
// Unreadable is the last resort, should the reader fail where the
// grammar finds nothing wrong.
inline Error Unreadable(std::string_view why) { return Error::New("invalid JSON: " + std::string(why)); }

// The writer's.
inline Error UnsupportedValue(std::string_view v) {
  return Error::New("json: unsupported value: " + std::string(v));
}
inline Error UnsupportedType(std::string_view t) {
  return Error::New("json: unsupported type: " + std::string(t));
}

}  // namespace kelvane::json::internal

#endif  // KELVANE_BASE_INTERNAL_JSON_MESSAGES_H_
