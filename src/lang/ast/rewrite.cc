#include "lang/ast/rewrite.h"

#include "lang/token/fileset.h"

namespace kelvane::ast {
namespace {

struct skipNode final : Node {
  static constexpr NodeKind kKind = NodeKind::kSkip;
  explicit skipNode(Node* n) : Node(kKind), node(n) {}
  Node* node;
};

template <class T>
T* slot(Node* n) {
  if (n == nullptr) token::Fatal("rewrite: a callback returned no node");
  if constexpr (std::is_same_v<T, Expr>) {
    switch (n->kind) {
      case NodeKind::kBadExpr: case NodeKind::kIdent: case NodeKind::kBasicLit:
      case NodeKind::kFuncLit: case NodeKind::kListLit: case NodeKind::kMapLit:
      case NodeKind::kQuantExpr: case NodeKind::kUnaryExpr: case NodeKind::kBinaryExpr:
      case NodeKind::kParenExpr: case NodeKind::kSelectorExpr: case NodeKind::kIndexExpr:
      case NodeKind::kSliceExpr: case NodeKind::kRuleLit: case NodeKind::kCallExpr:
      case NodeKind::kKeyValueExpr: case NodeKind::kExtension:
        return static_cast<Expr*>(n);
      default:
        token::Fatal("rewrite: a replacement does not fit an expression slot");
    }
  } else if constexpr (std::is_same_v<T, Stmt>) {
    switch (n->kind) {
      case NodeKind::kBadStmt: case NodeKind::kEmptyStmt: case NodeKind::kAssignStmt:
      case NodeKind::kBlockStmt: case NodeKind::kIfStmt: case NodeKind::kForStmt:
      case NodeKind::kBranchStmt: case NodeKind::kReturnStmt: case NodeKind::kExprStmt:
        return static_cast<Stmt*>(n);
      default:
        token::Fatal("rewrite: a replacement does not fit a statement slot");
    }
  } else {
    if (n->kind != T::kKind) token::Fatal("rewrite: a replacement does not fit its slot");
    return static_cast<T*>(n);
  }
}

template <class T>
void visit(T*& child, const RewriteFunc& f) {
  if (child != nullptr) child = slot<T>(Rewrite(child, f));
}

template <class T>
void visitAll(std::span<T*> list, const RewriteFunc& f) {
  for (T*& e : list) visit(e, f);
}

}  // namespace

Node* RewriteSkip(Arena& arena, Node* n) { return arena.New<skipNode>(n); }

Node* Rewrite(Node* n, const RewriteFunc& f) {
  n = f(n);
  if (n == nullptr) token::Fatal("rewrite: a callback returned no node");
  if (n->kind == NodeKind::kSkip) return static_cast<skipNode*>(n)->node;
  switch (n->kind) {
    case NodeKind::kFile: {
      auto* x = static_cast<File*>(n);
      visit(x->Doc, f);
      visitAll(x->Imports, f);
      visitAll(x->Stmts, f);
      visitAll(x->Comments, f);
      break;
    }
    case NodeKind::kImportSpec: {
      auto* x = static_cast<ImportSpec*>(n);
      visit(x->Doc, f);
      visit(x->Name, f);
      visit(x->Path, f);
      visit(x->Comment, f);
      break;
    }
    case NodeKind::kCommentGroup:
      visitAll(static_cast<CommentGroup*>(n)->List, f);
      break;
    case NodeKind::kFuncLit: {
      auto* x = static_cast<FuncLit*>(n);
      visitAll(x->Params, f);
      visit(x->Body, f);
      break;
    }
    case NodeKind::kListLit:
      visitAll(static_cast<ListLit*>(n)->Elts, f);
      break;
    case NodeKind::kMapLit:
      visitAll(static_cast<MapLit*>(n)->Elts, f);
      break;
    case NodeKind::kQuantExpr: {
      auto* x = static_cast<QuantExpr*>(n);
      visit(x->X, f);
      visit(x->Name, f);
      visit(x->Name2, f);
      visit(x->Body, f);
      break;
    }
    case NodeKind::kUnaryExpr:
      visit(static_cast<UnaryExpr*>(n)->X, f);
      break;
    case NodeKind::kParenExpr:
      visit(static_cast<ParenExpr*>(n)->X, f);
      break;
    case NodeKind::kExprStmt:
      visit(static_cast<ExprStmt*>(n)->X, f);
      break;
    case NodeKind::kBinaryExpr: {
      auto* x = static_cast<BinaryExpr*>(n);
      visit(x->X, f);
      visit(x->Y, f);
      break;
    }
    case NodeKind::kSelectorExpr: {
      auto* x = static_cast<SelectorExpr*>(n);
      visit(x->X, f);
      visit(x->Sel, f);
      break;
    }
    case NodeKind::kIndexExpr: {
      auto* x = static_cast<IndexExpr*>(n);
      visit(x->X, f);
      visit(x->Index, f);
      break;
    }
    case NodeKind::kSliceExpr: {
      auto* x = static_cast<SliceExpr*>(n);
      visit(x->X, f);
      visit(x->Low, f);
      visit(x->High, f);
      break;
    }
    case NodeKind::kRuleLit: {
      auto* x = static_cast<RuleLit*>(n);
      visit(x->Doc, f);
      visit(x->When, f);
      visit(x->X, f);
      break;
    }
    case NodeKind::kCallExpr: {
      auto* x = static_cast<CallExpr*>(n);
      visit(x->Fun, f);
      visitAll(x->Args, f);
      break;
    }
    case NodeKind::kKeyValueExpr: {
      auto* x = static_cast<KeyValueExpr*>(n);
      visit(x->Key, f);
      visit(x->Value, f);
      break;
    }
    case NodeKind::kAssignStmt: {
      auto* x = static_cast<AssignStmt*>(n);
      visit(x->Lhs, f);
      visit(x->Rhs, f);
      break;
    }
    case NodeKind::kBlockStmt:
      visitAll(static_cast<BlockStmt*>(n)->List, f);
      break;
    case NodeKind::kIfStmt: {
      auto* x = static_cast<IfStmt*>(n);
      visit(x->Cond, f);
      visit(x->Body, f);
      visit(x->Else, f);
      break;
    }
    case NodeKind::kForStmt: {
      auto* x = static_cast<ForStmt*>(n);
      visit(x->X, f);
      visit(x->Name, f);
      visit(x->Name2, f);
      visit(x->Body, f);
      break;
    }
    case NodeKind::kReturnStmt:
      visit(static_cast<ReturnStmt*>(n)->Result, f);
      break;
    case NodeKind::kExtension:
      static_cast<Extension*>(n)->RewriteChildren(f);
      break;
    default:  // Comment, Ident, BasicLit, BadExpr, BadStmt, EmptyStmt, BranchStmt
      break;
  }
  return n;
}

}  // namespace kelvane::ast
