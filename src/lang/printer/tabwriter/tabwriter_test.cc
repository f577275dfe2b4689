#include "lang/printer/tabwriter/tabwriter.h"

#include <gtest/gtest.h>

namespace kelvane::printer::tabwriter {
namespace {

std::string align(std::string_view in) {
  std::string out;
  Align(in, Config{}, out);
  return out;
}

TEST(Tabwriter, Cells) {
  // The settings of the printer: padding 1 blank, tab width 8, leading
  // empty cells as tabs, empty soft columns discarded. "$" stands for the
  // escape byte.
  struct Case {
    std::string in, want;
  } cases[] = {
      {"", ""},
      {"abc", "abc"},
      {"a\tb", "a b"},  // no line end: the last line keeps none
      {"a\tb\nccc\td\n", "a   b\nccc d\n"},
      {"a = 1\t// c\nbb = 2\t// d\n", "a = 1  // c\nbb = 2 // d\n"},
      {"k:\vv\nkey:\vw\n", "k:   v\nkey: w\n"},
      // indentation: leading empty hard cells become one tab per level
      {"\tx\n\t\ty\n", "\tx\n\t\ty\n"},
      {"\ta\t// c\n\tbbb\t// d\n", "\ta   // c\n\tbbb // d\n"},
      // a form feed ends every column block; a line without cells too
      {"a\tb\fccc\td\n", "a b\nccc d\n"},
      {"a\tb\nx\nccc\td\n", "a b\nx\nccc d\n"},
      // a column only spans consecutive lines that have it
      {"a\tb\tc\nd\te\nfff\tg\th\n", "a   b c\nd   e\nfff g h\n"},
      // empty soft columns vanish; empty hard ones keep the padding
      {"\vz\n\vw\n", "z\nw\n"},
      {"a\t\tb\nc\td\te\n", "a   b\nc d e\n"},
      // widths count code points
      {"\xc3\xa9\tx\nab\ty\n", "\xc3\xa9  x\nab y\n"},
      // escaped text is opaque and its escape bytes have no width
      {"$a\tb$\tc\nd\te\n", "$a\tb$ c\nd   e\n"},
      {"$x\ny$\tz\n", "$x\ny$ z\n"},
      // form feeds become newlines
      {"a\fb\f", "a\nb\n"},
  };
  for (const Case& c : cases) {
    std::string in = c.in, want = c.want;
    for (char& ch : in) ch = ch == '$' ? kEscape : ch;
    for (char& ch : want) ch = ch == '$' ? kEscape : ch;
    SCOPED_TRACE(testing::PrintToString(c.in));
    EXPECT_EQ(align(in), want);
  }
}

TEST(Tabwriter, DeepNesting) {
  // Many columns in one line must not exhaust the call stack.
  std::string in(200000, '\t');
  in += "x\n";
  EXPECT_EQ(align(in), in);
}

}  // namespace
}  // namespace kelvane::printer::tabwriter
