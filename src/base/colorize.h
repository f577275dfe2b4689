#ifndef KELVANE_BASE_COLORIZE_H_
#define KELVANE_BASE_COLORIZE_H_

// The colour markup: names of colours in square brackets, such as [bold] or
// [red], turned into terminal select-graphic-rendition sequences.

#include <string>
#include <string_view>

namespace kelvane::markup {

// ColorCode returns the code of a colour name of the default table (43
// names), or an empty view when name is not in it.
std::string_view ColorCode(std::string_view name);

// Colorize holds the renderer settings.
struct Colorize {
  // Disable removes markup instead of rendering it.
  bool disable = false;
  // Reset ends a text in which a token was replaced with ESC "[0m".
  bool reset = true;

  // Color renders v. A token is "[", one or more of a-z, A-Z, 0-9, "_" and
  // "-", then "]"; a token naming a colour becomes ESC "[" code "m" (or
  // nothing when disabled); other tokens stay as written.
  std::string Color(std::string_view v) const;
};

}  // namespace kelvane::markup

#endif  // KELVANE_BASE_COLORIZE_H_
