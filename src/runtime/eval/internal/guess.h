#ifndef KELVANE_RUNTIME_EVAL_INTERNAL_GUESS_H_
#define KELVANE_RUNTIME_EVAL_INTERNAL_GUESS_H_

// GuessBindings fills in the Guess of every identifier of a compiled file
// whose names are interned (see ast::Ident::Guess).

#include "lang/ast/ast.h"

namespace kelvane::eval::internal {

void GuessBindings(ast::File* f);

}  // namespace kelvane::eval::internal

#endif  // KELVANE_RUNTIME_EVAL_INTERNAL_GUESS_H_
