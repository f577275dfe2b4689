#include "lang/ast/rewrite.h"

#include <algorithm>
#include <vector>

#include "lang/ast/children.h"
#include "lang/token/fileset.h"

namespace kelvane::ast {
namespace {

struct SkipNode final : Node {
  static constexpr NodeKind kKind = NodeKind::kSkip;
  explicit SkipNode(Node* n) : Node(kKind), node(n) {}
  Node* node;
};

template <class T>
T* slot(Node* n) {
  if (n == nullptr) token::Fatal("rewrite: a callback returned no node");
  if constexpr (std::is_same_v<T, Node>) {
    return n;
  } else if constexpr (std::is_same_v<T, Expr>) {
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

// apply calls f on n and returns the node to keep in n's place; enter
// tells whether the walk goes on into that node's children.
Node* apply(const RewriteFunc& f, Node* n, bool& enter) {
  n = f(n);
  if (n == nullptr) token::Fatal("rewrite: a callback returned no node");
  enter = n->kind != NodeKind::kSkip;
  return enter ? n : static_cast<SkipNode*>(n)->node;
}

// Pending is a place the walk has still to reach: a child slot, or a node
// whose callback has run already and whose children are next.
struct Pending {
  void* at;
  // reach handles it and returns the node whose children come next, or
  // nullptr.
  Node* (*reach)(void* at, const RewriteFunc& f);
};

// reachSlot visits the child in the T* slot at at.
template <class T>
Node* reachSlot(void* at, const RewriteFunc& f) {
  T*& child = *static_cast<T**>(at);
  bool enter;
  Node* n = apply(f, child, enter);
  child = slot<T>(n);
  return enter ? n : nullptr;
}

Node* reachNode(void* at, const RewriteFunc&) { return static_cast<Node*>(at); }

}  // namespace

Node* RewriteSkip(Arena& arena, Node* n) { return arena.New<SkipNode>(n); }

// Rewrite keeps the places it has still to reach on a stack of its own
// rather than the native one: trees may be tens of thousands of levels
// deep.
Node* Rewrite(Node* n, const RewriteFunc& f) {
  std::vector<Pending> todo{{&n, reachSlot<Node>}};
  while (!todo.empty()) {
    const Pending p = todo.back();
    todo.pop_back();
    Node* at = p.reach(p.at, f);
    if (at == nullptr) continue;
    // The children go on in reverse, so that the first comes off first.
    const size_t first = todo.size();
    if (at->kind == NodeKind::kExtension) {
      std::vector<Node*> entered;
      static_cast<Extension*>(at)->RewriteChildren([&](Node* child) {
        bool enter;
        Node* kept = apply(f, child, enter);
        if (enter) entered.push_back(kept);
        return kept;
      });
      for (Node* e : entered) todo.push_back({e, reachNode});
    } else {
      ForEachChild(at, [&todo]<class T>(T*& child) {
        if (child != nullptr) todo.push_back({&child, reachSlot<T>});
      });
    }
    std::reverse(todo.begin() + static_cast<ptrdiff_t>(first), todo.end());
  }
  return n;
}

}  // namespace kelvane::ast
