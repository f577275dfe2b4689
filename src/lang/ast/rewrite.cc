/*
 * Walks a tree in pre-order and changes it in place. Rewrite hands a node to the callback, goes on
 * into the children of whatever came back, and stores each child's result through slot, which
 * checks the kind before the cast. A marker from RewriteSkip is unwrapped as soon as the callback
 * returns it, which ends the walk at that node.
 */
#include "lang/ast/rewrite.h"

#include "lang/ast/children.h"
#include "lang/token/fileset.h"

namespace kelvane::ast {
namespace {

struct SkipNode final : Node {
  static constexpr NodeKind kKind = NodeKind::kSkip;
  explicit SkipNode(Node* n) : Node(kKind), node(n) {}
  Node* node;
};

// static_cast does not check the real type, so the kind has to be tested before n is stored as a
// T.
template <class T>
T* slot(Node* n) {
  // A null can get this far when a skip marker wraps no node, since Rewrite tests only what the
  // callback itself returned.
  if (n == nullptr) token::Fatal("rewrite: a callback returned no node");
  if constexpr (std::is_same_v<T, Expr>) {
    switch (n->kind) {
      case NodeKind::kBadExpr: case NodeKind::kIdent: case NodeKind::kBasicLit:
      case NodeKind::kFuncLit: case NodeKind::kListLit: case NodeKind::kMapLit:
      case NodeKind::kQuantExpr: case NodeKind::kUnaryExpr: case NodeKind::kBinaryExpr:
      case NodeKind::kParenExpr: case NodeKind::kSelectorExpr: case NodeKind::kIndexExpr:
      case NodeKind::kSliceExpr: case NodeKind::kRuleLit: case NodeKind::kCallExpr:
      // Extension derives from Expr, so it is accepted here but not in statement slots.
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
    // Other slots need the exact kind: a body takes a BlockStmt and no other statement.
    if (n->kind != T::kKind) token::Fatal("rewrite: a replacement does not fit its slot");
    return static_cast<T*>(n);
  }
}

}  // namespace

Node* RewriteSkip(Arena& arena, Node* n) { return arena.New<SkipNode>(n); }

Node* Rewrite(Node* n, const RewriteFunc& f) {
  // A replacement is not passed to f again, but its children are; those of the replaced node are
  // visited only if the replacement holds them too.
  n = f(n);
  if (n == nullptr) token::Fatal("rewrite: a callback returned no node");
  if (n->kind == NodeKind::kSkip) return static_cast<SkipNode*>(n)->node;
  if (n->kind == NodeKind::kExtension) {
    static_cast<Extension*>(n)->RewriteChildren(f);
  } else {
    ForEachChild(n, [&f]<class T>(T*& child) {
      // Empty slots are passed over, so f is not called for them and cannot fill them.
      if (child != nullptr) child = slot<T>(Rewrite(child, f));
    });
  }
  return n;
}

}  // namespace kelvane::ast
