/*
 * Formats a finding, testing Pos rather than the already expanded Position.
 */
#include "lang/semantic/check_error.h"

namespace kelvane::semantic {

std::string CheckError::Message() const {
  if (Pos == token::NoPos) return Message_;
  return Position.String() + ": " + Message_;
}

}  // namespace kelvane::semantic
