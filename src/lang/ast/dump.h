#ifndef KELVANE_LANG_AST_DUMP_H_
#define KELVANE_LANG_AST_DUMP_H_

// Dump writes a compact, position-free form of a tree, for tests and
// developer diagnostics: (a + b), call(f, x), rule(when: x, y) ...

#include <string>

#include "lang/ast/ast.h"

namespace kelvane::ast {

std::string Dump(const Node* n);

}  // namespace kelvane::ast

#endif  // KELVANE_LANG_AST_DUMP_H_
