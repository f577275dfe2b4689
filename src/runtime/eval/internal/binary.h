#ifndef KELVANE_RUNTIME_EVAL_INTERNAL_BINARY_H_
#define KELVANE_RUNTIME_EVAL_INTERNAL_BINARY_H_

#include "runtime/eval/internal/state.h"

namespace kelvane::eval::internal {

// EvalArithmetic is x op y for op one of + - * / %, as an operator
// assignment (x += y) runs it.
Value EvalArithmetic(State& s, token::Token op, const ast::Expr* x, const ast::Expr* y, const ast::Node* at,
                     Scope* scope);

}  // namespace kelvane::eval::internal

#endif  // KELVANE_RUNTIME_EVAL_INTERNAL_BINARY_H_
