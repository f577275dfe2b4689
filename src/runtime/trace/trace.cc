#include "runtime/trace/trace.h"

namespace kelvane::trace {

void Trace::Reset() {
  Desc.clear();
  Result = false;
  Err = Error();
  Print.clear();
  Rules.reset();
  nodes_.clear();
  owners_.clear();
}

Bool* Trace::NewBool(const ast::Expr* expr) {
  Bool& b = nodes_.emplace_back();
  b.Expr = expr;
  return &b;
}

}  // namespace kelvane::trace
