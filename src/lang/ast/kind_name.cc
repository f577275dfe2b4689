/*
 * Maps a node kind to a constant name through a single switch, with a general name as the
 * fallback.
 */
#include "lang/ast/kind_name.h"

namespace kelvane::ast {

// The views point at string literals, so they stay valid for the whole run and callers need not
// copy them. A listed kind gives its enumerator without the leading k: kIfStmt becomes "IfStmt".
std::string_view KindName(NodeKind k) {
  // With no default here, compilers that check switches over enums can warn when a new kind has no
  // case.
  switch (k) {
    case NodeKind::kComment: return "Comment";
    case NodeKind::kCommentGroup: return "CommentGroup";
    case NodeKind::kBadExpr: return "BadExpr";
    case NodeKind::kIdent: return "Ident";
    case NodeKind::kBasicLit: return "BasicLit";
    case NodeKind::kFuncLit: return "FuncLit";
    case NodeKind::kListLit: return "ListLit";
    case NodeKind::kMapLit: return "MapLit";
    case NodeKind::kQuantExpr: return "QuantExpr";
    case NodeKind::kUnaryExpr: return "UnaryExpr";
    case NodeKind::kBinaryExpr: return "BinaryExpr";
    case NodeKind::kParenExpr: return "ParenExpr";
    case NodeKind::kSelectorExpr: return "SelectorExpr";
    case NodeKind::kIndexExpr: return "IndexExpr";
    case NodeKind::kSliceExpr: return "SliceExpr";
    case NodeKind::kRuleLit: return "RuleLit";
    case NodeKind::kCallExpr: return "CallExpr";
    case NodeKind::kKeyValueExpr: return "KeyValueExpr";
    case NodeKind::kBadStmt: return "BadStmt";
    case NodeKind::kEmptyStmt: return "EmptyStmt";
    case NodeKind::kAssignStmt: return "AssignStmt";
    case NodeKind::kBlockStmt: return "BlockStmt";
    case NodeKind::kIfStmt: return "IfStmt";
    case NodeKind::kForStmt: return "ForStmt";
    case NodeKind::kBranchStmt: return "BranchStmt";
    case NodeKind::kReturnStmt: return "ReturnStmt";
    case NodeKind::kExprStmt: return "ExprStmt";
    case NodeKind::kImportSpec: return "ImportSpec";
    case NodeKind::kFile: return "File";
    // This kind belongs to the SkipNode marker in rewrite.cc, so here the name is not that of the
    // type.
    case NodeKind::kSkip: return "Skip";
    case NodeKind::kExtension: return "Extension";
  }
  // Reached only for a value without a case; without this return, such a value would run off the
  // end of the function, which is undefined behavior.
  return "Node";
}

}  // namespace kelvane::ast
