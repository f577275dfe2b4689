/*
 * Checks rendering with markup enabled, disabled and without the closing reset, then that the
 * colour table holds the expected names.
 */
#include "base/colorize.h"

#include <gtest/gtest.h>

namespace kelvane::markup {
namespace {

TEST(Colorize, Render) {
  struct Case {
    // on is the result with disable false and reset left at its default of true; off is the result
    // with disable true.
    std::string_view in, on, off;
  } cases[] = {
      {"plain", "plain", "plain"},
      {"[bold]x", "\x1b[1mx\x1b[0m", "x"},
      {"[reset][bold][green]Pass", "\x1b[0m\x1b[1m\x1b[32mPass\x1b[0m", "Pass"},
      {"see [options]", "see [options]", "see [options]"},  // not a colour: kept
      {"[RED]", "[RED]", "[RED]"},                          // names are case-sensitive
      {"[[red]x]", "[\x1b[31mx]\x1b[0m", "[x]"},
      {"[]", "[]", "[]"},
      {"[red", "[red", "[red"},
      {"a [_light_cyan_] b", "a \x1b[106m b\x1b[0m", "a  b"},
      {"[reset_bold][dim][blink_fast][_default_]",
       "\x1b[21m\x1b[2m\x1b[6m\x1b[49m\x1b[0m", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ((Colorize{.disable = false}.Color(c.in)), c.on);
    EXPECT_EQ((Colorize{.disable = true}.Color(c.in)), c.off);
  }
  // The outer parentheses keep the comma between the initializers from splitting the macro's
  // arguments.
  EXPECT_EQ((Colorize{.disable = false, .reset = false}.Color("[red]x")), "\x1b[31mx");
}

TEST(Colorize, TableHas43Names) {
  const char* names[] = {
      "default", "_default_", "black", "red", "green", "yellow", "blue", "magenta", "cyan",
      "light_gray", "dark_gray", "light_red", "light_green", "light_yellow", "light_blue",
      "light_magenta", "light_cyan", "white", "bold", "dim", "underline", "blink_slow",
      "blink_fast", "invert", "hidden", "reset", "reset_bold"};
  for (const char* n : names) EXPECT_FALSE(ColorCode(n).empty()) << n;
  int found = 0;
  for (const char* n : names) found += !ColorCode(n).empty();
  // Indexes 2 to 17 are the 16 foreground colours, whose background names add an underscore on
  // both sides: 27 listed names plus 16 make 43. Inserting a name before "white" shifts this
  // range.
  for (int i = 2; i < 18; ++i) found += !ColorCode("_" + std::string(names[i]) + "_").empty();
  EXPECT_EQ(found, 43);
  EXPECT_EQ(ColorCode("_white_"), "107");
  EXPECT_EQ(ColorCode("_black_"), "40");
  EXPECT_EQ(ColorCode("light_gray"), "37");
  EXPECT_TRUE(ColorCode("purple").empty());
}

}  // namespace
}  // namespace kelvane::markup
