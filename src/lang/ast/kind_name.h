#ifndef KELVANE_LANG_AST_KIND_NAME_H_
#define KELVANE_LANG_AST_KIND_NAME_H_

#include <string_view>

#include "lang/ast/ast.h"

namespace kelvane::ast {

// KindName is the type name of a node kind in messages: "IfStmt",
// "BasicLit", ...
std::string_view KindName(NodeKind k);

}  // namespace kelvane::ast

#endif  // KELVANE_LANG_AST_KIND_NAME_H_
