// Field names in snake case.

#include <unicode/uchar.h>

#include <optional>

#include "base/utf8.h"
#include "imports/static/struct.h"

namespace kelvane::imports::static_ {

std::string Underscore(std::string_view name) {
  std::string out;
  std::optional<char32_t> pending;  // an upper-case letter, lowered, not yet written
  bool run = false;                 // a run of upper-case letters is being written
  auto indent = [&] {
    if (!out.empty()) out += '_';
  };
  while (!name.empty()) {
    const utf8::Decoded d = utf8::DecodeRune(name);
    name.remove_prefix(d.width);
    const auto r = static_cast<UChar32>(d.rune);
    if (u_isupper(r)) {
      if (pending) {
        if (!run) indent();
        utf8::AppendRune(out, *pending);
        run = true;
      }
      pending = static_cast<char32_t>(u_tolower(r));
      continue;
    }
    if (pending) {
      indent();
      utf8::AppendRune(out, *pending);
      run = false;
    }
    utf8::AppendRune(out, d.rune);
    pending.reset();
  }
  if (pending) {
    if (!run) indent();
    utf8::AppendRune(out, *pending);
  }
  return out;
}

}  // namespace kelvane::imports::static_
