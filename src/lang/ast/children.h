#ifndef KELVANE_LANG_AST_CHILDREN_H_
#define KELVANE_LANG_AST_CHILDREN_H_

// ForEachChild calls f with a reference to each child slot of a node, in
// field order; absent children (null slots) are passed too. f is generic:
// it receives the slot as T*& with T the slot's node type.

#include "lang/ast/ast.h"

namespace kelvane::ast {

// ForEachChild visits the children of every node kind but Extension, whose
// children only the extension itself knows.
template <class F>
void ForEachChild(Node* n, F&& f) {
  auto all = [&f](auto list) {
    for (auto& e : list) f(e);
  };
  switch (n->kind) {
    case NodeKind::kFile: {
      auto* x = static_cast<File*>(n);
      f(x->Doc);
      all(x->Imports);
      all(x->Stmts);
      all(x->Comments);
      break;
    }
    case NodeKind::kImportSpec: {
      auto* x = static_cast<ImportSpec*>(n);
      f(x->Doc);
      f(x->Name);
      f(x->Path);
      f(x->Comment);
      break;
    }
    case NodeKind::kCommentGroup:
      all(static_cast<CommentGroup*>(n)->List);
      break;
    case NodeKind::kFuncLit: {
      auto* x = static_cast<FuncLit*>(n);
      all(x->Params);
      f(x->Body);
      break;
    }
    case NodeKind::kListLit:
      all(static_cast<ListLit*>(n)->Elts);
      break;
    case NodeKind::kMapLit:
      all(static_cast<MapLit*>(n)->Elts);
      break;
    case NodeKind::kQuantExpr: {
      auto* x = static_cast<QuantExpr*>(n);
      f(x->X);
      f(x->Name);
      f(x->Name2);
      f(x->Body);
      break;
    }
    case NodeKind::kUnaryExpr:
      f(static_cast<UnaryExpr*>(n)->X);
      break;
    case NodeKind::kParenExpr:
      f(static_cast<ParenExpr*>(n)->X);
      break;
    case NodeKind::kExprStmt:
      f(static_cast<ExprStmt*>(n)->X);
      break;
    case NodeKind::kBinaryExpr: {
      auto* x = static_cast<BinaryExpr*>(n);
      f(x->X);
      f(x->Y);
      break;
    }
    case NodeKind::kSelectorExpr: {
      auto* x = static_cast<SelectorExpr*>(n);
      f(x->X);
      f(x->Sel);
      break;
    }
    case NodeKind::kIndexExpr: {
      auto* x = static_cast<IndexExpr*>(n);
      f(x->X);
      f(x->Index);
      break;
    }
    case NodeKind::kSliceExpr: {
      auto* x = static_cast<SliceExpr*>(n);
      f(x->X);
      f(x->Low);
      f(x->High);
      break;
    }
    case NodeKind::kRuleLit: {
      auto* x = static_cast<RuleLit*>(n);
      f(x->Doc);
      f(x->When);
      f(x->X);
      break;
    }
    case NodeKind::kCallExpr: {
      auto* x = static_cast<CallExpr*>(n);
      f(x->Fun);
      all(x->Args);
      break;
    }
    case NodeKind::kKeyValueExpr: {
      auto* x = static_cast<KeyValueExpr*>(n);
      f(x->Key);
      f(x->Value);
      break;
    }
    case NodeKind::kAssignStmt: {
      auto* x = static_cast<AssignStmt*>(n);
      f(x->Lhs);
      f(x->Rhs);
      break;
    }
    case NodeKind::kBlockStmt:
      all(static_cast<BlockStmt*>(n)->List);
      break;
    case NodeKind::kIfStmt: {
      auto* x = static_cast<IfStmt*>(n);
      f(x->Cond);
      f(x->Body);
      f(x->Else);
      break;
    }
    case NodeKind::kForStmt: {
      auto* x = static_cast<ForStmt*>(n);
      f(x->X);
      f(x->Name);
      f(x->Name2);
      f(x->Body);
      break;
    }
    case NodeKind::kReturnStmt:
      f(static_cast<ReturnStmt*>(n)->Result);
      break;
    default:  // Comment, Ident, BasicLit, BadExpr, BadStmt, EmptyStmt, BranchStmt, Extension
      break;
  }
}

}  // namespace kelvane::ast

#endif  // KELVANE_LANG_AST_CHILDREN_H_
