#ifndef KELVANE_LANG_AST_REWRITE_H_
#define KELVANE_LANG_AST_REWRITE_H_

// Rewrite walks a tree in pre-order and lets a callback replace nodes.

#include <functional>

#include "lang/ast/arena.h"
#include "lang/ast/ast.h"

namespace kelvane::ast {

// RewriteFunc is called with each node and returns the node to keep in its
// place (itself, a replacement, or RewriteSkip of either).
using RewriteFunc = std::function<Node*(Node*)>;

// Rewrite calls f on n; unless f returned a skip marker, it then rewrites
// every child slot of the returned node in field order and returns that
// node. A replacement must fit its slot (an Expr for an Expr slot, a
// BlockStmt for a body); anything else stops the process. The walk needs
// no native stack in proportion to the tree's depth.
Node* Rewrite(Node* n, const RewriteFunc& f);

// RewriteSkip wraps n so that Rewrite keeps n and skips its children. The
// marker is allocated in arena and has no position.
Node* RewriteSkip(Arena& arena, Node* n);

// Extension is the base of expression node types defined by later stages:
// they give their own extent and take part in the walk through
// RewriteChildren, which replaces each child c, in field order, by g(c).
// Rewrite passes a g that calls the walk's callback on c alone; the walk
// enters the children of the kept nodes after that, in the same order. So
// the callback sees all the children of an extension before anything
// below them.
struct Extension : Expr {
  // ExtKind tells the extension types of one stage apart.
  const int ExtKind;
  virtual token::Pos ExtPos() const = 0;
  virtual token::Pos ExtEnd() const = 0;
  // PrintNode is the node the printer writes in this node's place.
  virtual const Node* PrintNode() const = 0;
  virtual void RewriteChildren(const RewriteFunc& f) = 0;

 protected:
  explicit Extension(int ext_kind) : Expr(NodeKind::kExtension), ExtKind(ext_kind) {}
  ~Extension() = default;
};

}  // namespace kelvane::ast

#endif  // KELVANE_LANG_AST_REWRITE_H_
