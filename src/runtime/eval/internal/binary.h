#ifndef KELVANE_RUNTIME_EVAL_INTERNAL_BINARY_H_
#define KELVANE_RUNTIME_EVAL_INTERNAL_BINARY_H_

#include "runtime/eval/internal/state.h"

namespace kelvane::eval::internal {

// BinaryOp is a binary operation without its node, so that an operator
// assignment (x += y) can run as x + y. Failures are reported at the
// position of at.
struct BinaryOp {
  token::Token op;
  bool neg;  // not contains, not in, not matches
  const ast::Expr* x;
  const ast::Expr* y;
  const ast::Node* at;
  token::Pos pos() const { return at->Pos(); }
};

Value EvalBinaryOp(State& s, const BinaryOp& op, Scope* scope);

}  // namespace kelvane::eval::internal

#endif  // KELVANE_RUNTIME_EVAL_INTERNAL_BINARY_H_
