#ifndef KELVANE_LANG_AST_CLONE_H_
#define KELVANE_LANG_AST_CLONE_H_

// Clone copies a tree into an arena, so that a later stage can rewrite the
// copy while the original stays as it is and may be read, or copied again,
// by other threads.

#include "lang/ast/arena.h"
#include "lang/ast/ast.h"

namespace kelvane::ast {

// Clone copies every node of the tree at n and every list of children into
// arena. Texts (names, literal values) and comments are shared with the
// original, which must outlive the copy. A tree holding Extension nodes
// (those of a later stage) cannot be cloned: that stops the process.
Node* Clone(Arena& arena, const Node* n);

}  // namespace kelvane::ast

#endif  // KELVANE_LANG_AST_CLONE_H_
