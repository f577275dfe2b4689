#ifndef KELVANE_CMD_COMMAND_TEST_TEXT_H_
#define KELVANE_CMD_COMMAND_TEST_TEXT_H_

// The test command's text report: per policy a status line, then the lines
// of its cases with their details, coloured unless colours are off.

#include <string>
#include <string_view>
#include <vector>

#include "base/colorize.h"
#include "cmd/command/test_result.h"

namespace kelvane::command {

// Painter renders the markup of a line and copies its text unchanged, so
// that user text (a path, an error, a printed expression such as x[red])
// is never taken for markup. Every line's markup starts with [reset], so
// with colours on a line ends with a reset sequence, as the renderer would
// end it.
class Painter {
 public:
  explicit Painter(bool color) : on_(color), markup_{.disable = !color, .reset = false} {}
  std::string Line(std::string_view markup, std::string_view text) const;

 private:
  bool on_;
  markup::Colorize markup_;
};

class TextReport {
 public:
  // verbose shows the logs and traces of passing cases too.
  TextReport(bool color, bool verbose) : paint_(color), verbose_(verbose) {}

  // Policy is the output of one policy: the messages to write in order.
  std::vector<std::string> Policy(const PolicyResult& r) const;

 private:
  std::string statusLine(int indent, std::string_view status, const std::string& path, bool noCases) const;
  std::string errLine(int indent, std::string_view message) const;
  std::string detailLine(int indent, std::string_view color, std::string_view message) const;
  std::string caseLines(const CaseResult& c) const;

  Painter paint_;
  bool verbose_;
};

// StatusPath shows an absolute path relative to the working directory; a
// relative path already is, and stays as given.
std::string StatusPath(const std::string& path);

// ShownPath is StatusPath as the text report shows it: quoted when it
// holds a character that a terminal could take for a command
// (text::QuoteUnlessGraphic), else as it is.
std::string ShownPath(const std::string& path);

// NoCasesText is the reports' line for a policy that -strict fails for
// having no test case, with the folder shown as the report shows paths.
std::string NoCasesText(std::string_view shownDir);

// IndentString prefixes every line of text, the last one also when it has
// no line end, with indent spaces; trailing white space is removed.
std::string IndentString(int indent, std::string_view text);

}  // namespace kelvane::command

#endif  // KELVANE_CMD_COMMAND_TEST_TEXT_H_
