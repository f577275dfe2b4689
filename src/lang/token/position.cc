/*
 * Formats a position for messages, leaving out the name or the line and column when missing.
 */
#include "lang/token/position.h"

namespace kelvane::token {

std::string Position::String() const {
  std::string s = Filename;
  if (IsValid()) {
    if (!s.empty()) s += ':';
    s += std::to_string(Line) + ":" + std::to_string(Column);
  }
  if (s.empty()) s = "-";
  return s;
}

}  // namespace kelvane::token
