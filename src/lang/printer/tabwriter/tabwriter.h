#ifndef KELVANE_LANG_PRINTER_TABWRITER_TABWRITER_H_
#define KELVANE_LANG_PRINTER_TABWRITER_TABWRITER_H_

// Align lays out text in elastic tab stops. A tab ('\t') or vertical tab
// ('\v') ends a cell; newlines ('\n') and form feeds ('\f') end lines. The
// text after a line's last cell end is its tail and belongs to no column.
// Column j of a run of consecutive lines that all have a cell j (and share
// one block of column j-1) is as wide as its widest cell plus the padding;
// a form feed ends every block, so lines on either side of it never share
// a column. Widths count code points. Output lines end in '\n' (form feeds
// included); the last line keeps whatever terminator it had, i.e. none.
//
// Text between two kEscape bytes is opaque: tabs and line ends inside it
// are kept as they are and count as one character each. The escape bytes
// themselves are copied to the output but have no width; a later stage
// removes them. kEscape cannot occur in valid UTF-8.
//
// Align is a pure function of its input; it is safe to call concurrently.

#include <string>
#include <string_view>

namespace kelvane::printer::tabwriter {

inline constexpr char kEscape = '\xff';

struct Config {
  int minWidth = 0;  // minimal width of a column, padding included
  int tabWidth = 8;  // width of a tab for leading empty cells
  int padding = 1;   // added to the widest cell of a column
  char padChar = ' ';
  // discardEmptyColumns: a column whose cells are all empty and ended by
  // vertical tabs gets width 0.
  bool discardEmptyColumns = true;
  // tabIndent: empty cells before the first non-empty cell of a line are
  // written as tabs (the column width rounded up to tab stops).
  bool tabIndent = true;
};

// Align appends the aligned form of text to out.
void Align(std::string_view text, const Config& cfg, std::string& out);

}  // namespace kelvane::printer::tabwriter

#endif  // KELVANE_LANG_PRINTER_TABWRITER_TABWRITER_H_
