#ifndef KELVANE_RUNTIME_TRACE_REPORT_H_
#define KELVANE_RUNTIME_TRACE_REPORT_H_

// The rule-trace report: the rules of an evaluation trace as coloured text,
// one line per rule with its value, position and name, and below it one
// indented line per intermediate boolean expression.

#include <map>
#include <optional>
#include <string>

#include "base/colorize.h"
#include "base/sink.h"
#include "lang/token/fileset.h"
#include "runtime/trace/trace.h"

namespace kelvane::trace {

struct RuleReport {
  // FileSet holds the files of the traced expressions; absent positions
  // print as "-".
  const token::FileSet* FileSet = nullptr;
  // Messages is the policy's print output, shown first when not empty.
  std::string Messages;
  // Rules maps a rule's name to its record; absent means no rules.
  const std::map<std::string, Rule>* Rules = nullptr;
  // Color renders the markup; absent means colours off.
  std::optional<markup::Colorize> Color;

  // String is the report: the print messages, then "main", then the other
  // rules in ascending byte order of their names, each after an empty
  // line. Every line is rendered on its own, so with colours on each ends
  // with a newline and then a reset sequence. Only the report's own markup
  // is rendered: printed expressions, messages and file names are copied
  // as they are, so x[red] stays x[red].
  std::string String() const;
  // Write writes the same text to out line by line, and stops between two
  // lines once out says to stop.
  void Write(io::Sink& out) const;
};

// CutShort is the line that ends a trace whose writing stopped early
// because its sink's budget was spent, saying which part; empty for
// kNothing.
std::string_view CutShort(io::Sink::Spent spent);

}  // namespace kelvane::trace

#endif  // KELVANE_RUNTIME_TRACE_REPORT_H_
