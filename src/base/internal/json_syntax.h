#ifndef KELVANE_BASE_INTERNAL_JSON_SYNTAX_H_
#define KELVANE_BASE_INTERNAL_JSON_SYNTAX_H_

#include <string_view>

#include "base/error.h"

namespace kelvane::json::internal {

// FindSyntaxError reads text as one JSON value (followed by nothing but
// white space, unless trailing is set) and describes the first thing wrong
// with it: the character and what was expected there, the unexpected end,
// invalid UTF-8, a number out of range or too deep a nesting. It returns no
// error for valid JSON. It is slow and exact: the reader calls it only to
// explain a failure. Offsets in errors count from byte base of text.
Error FindSyntaxError(std::string_view text, bool trailing, size_t base = 0);

// FirstValueEnd returns the offset just past the first JSON value of text,
// which must be valid JSON up to there.
size_t FirstValueEnd(std::string_view text);

// kMaxDepth is the deepest nesting of arrays and objects that is read.
inline constexpr int kMaxDepth = 1000;

}  // namespace kelvane::json::internal

#endif  // KELVANE_BASE_INTERNAL_JSON_SYNTAX_H_
