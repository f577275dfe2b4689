#ifndef KELVANE_LANG_OBJECT_LITERAL_H_
#define KELVANE_LANG_OBJECT_LITERAL_H_

// Literal is a value written as the language would write it: 128.0, "a\n",
// [1, 2], {"k": [true]}, on one line and abbreviated past a bound, so that
// a value quoted in a message stays short however large it is.

#include <cstddef>
#include <string>

#include "lang/object/value.h"

namespace kelvane::object {

struct LiteralOptions {
  // MaxBytes bounds the text: once it is reached, the rest of a string,
  // list or map is left out and counted. 0 means no bound.
  size_t MaxBytes = 100;
};

// Literal writes v. A string cut short ends in …" and is followed by its
// full length, as in "aaaa…" (5000 bytes); a list or map cut short ends
// with an item that counts what was left out, as in [1, 2, … 9998 more].
// Only the elements that are written are read: a lazy map among them
// fills itself, the rest of a long list is not touched. A list or map met
// again inside itself is […] or {…}. Maps keep their entries' order. The
// text of the value itself stays within MaxBytes; the closing brackets,
// counts and string lengths of what was cut come on top. Rules, funcs and
// host values are shown by kind only: rule {…}, func(…) {…}, <external>,
// <runtime>, <module>.
std::string Literal(Value v, const LiteralOptions& opts = {});

}  // namespace kelvane::object

#endif  // KELVANE_LANG_OBJECT_LITERAL_H_
