#ifndef KELVANE_RUNTIME_PROFILE_PROFILE_H_
#define KELVANE_RUNTIME_PROFILE_PROFILE_H_

// Profile is where one evaluation spent its time: for every rule whose
// body ran and every expression that did work (operators, quantifiers,
// calls, index, slice and selector expressions, import accesses, list and
// map literals), how often it was evaluated, the time it took in all
// (total) and the time it took outside the measured expressions below it
// (own). Names, literals and parentheses cost nothing of their own and are
// not measured; what was never evaluated is not listed.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_writer.h"

namespace kelvane::profile {

struct Row {
  enum class Kind { kRule, kExpression };
  Kind kind = Kind::kExpression;
  int64_t pos = 0;       // the position in the evaluation's file set, for ordering
  std::string location;  // file:line:column
  // text is the expression on one line, at most kTextLimit bytes; for a
  // rule, "rule NAME" with the name it was first reached through.
  std::string text;
  uint64_t count = 0;
  // A measurement inside another of the same row (recursion) adds to its
  // own time, not again to its total.
  int64_t totalNs = 0, ownNs = 0;
};

inline constexpr size_t kTextLimit = 200;

struct Profile {
  // rows are ordered by total time, the longest first; equal times by
  // position, then by text.
  std::vector<Row> rows;
};

// Order sorts rows as Profile keeps them.
void Order(std::vector<Row>& rows);

// OneLine is text with every run of white space and control characters
// made one blank, cut to at most width bytes (ending in "..." when cut,
// never inside a UTF-8 sequence).
std::string OneLine(std::string_view text, size_t width);

// Text is the table of the first top rows (0: all), with a title line,
// an empty line and a header line, each line ending in a newline:
//
//   Profile: 2 expressions, by total time.
//
//   LOCATION         COUNT  TOTAL ms  OWN ms  EXPRESSION
//   p.kelvane:1:8        1     0.021   0.004  rule main
//   p.kelvane:1:15       3     0.017   0.017  all [1, 2, 3] as x { x > 0 }
//
// of, when not empty, names what was profiled in the title ("Profile of
// x.json: ..."). Times are milliseconds with three decimals; expressions
// are cut to kTableWidth bytes.
inline constexpr size_t kTableWidth = 60;
std::string Text(const Profile& p, size_t top, std::string_view of = "");

// WriteJSON writes the first top rows (0: all) as one JSON value:
//   {"expressions": how many rows were measured,
//    "rows": [{"count", "expression", "kind": "rule" or "expression",
//              "location", "own_ns", "total_ns"}, ...]}
void WriteJSON(const Profile& p, size_t top, json::Writer& w);

}  // namespace kelvane::profile

#endif  // KELVANE_RUNTIME_PROFILE_PROFILE_H_
