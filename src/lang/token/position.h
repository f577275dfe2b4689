#ifndef KELVANE_LANG_TOKEN_POSITION_H_
#define KELVANE_LANG_TOKEN_POSITION_H_

#include <cstdint>
#include <string>

namespace kelvane::token {

// Pos names one byte of one file in a FileSet: each file owns the range
// [base, base+size], so a single integer names any byte; 0 is NoPos.
using Pos = int64_t;
inline constexpr Pos NoPos = 0;
inline bool IsValid(Pos p) { return p != NoPos; }

// Position is the expanded form of a Pos. The zero value is invalid.
struct Position {
  std::string Filename;
  int64_t Offset = 0;  // byte offset, from 0
  int Line = 0;        // from 1
  int Column = 0;      // bytes from the line start, from 1

  bool IsValid() const { return Line > 0; }
  // String is "file:line:column", "line:column" without a name, the name
  // alone without a valid line, or "-".
  std::string String() const;
};

}  // namespace kelvane::token

#endif  // KELVANE_LANG_TOKEN_POSITION_H_
