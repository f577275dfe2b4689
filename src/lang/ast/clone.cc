#include "lang/ast/clone.h"

#include <algorithm>
#include <vector>

#include "lang/ast/children.h"
#include "lang/token/fileset.h"

namespace kelvane::ast {
namespace {

template <class T>
Node* copyOf(Arena& arena, const Node* n) {
  return arena.New<T>(*static_cast<const T*>(n));
}

// shallow copies the node itself; its child slots still name the original's
// children.
Node* shallow(Arena& arena, const Node* n) {
  switch (n->kind) {
#define KELVANE_COPY(Name) \
  case NodeKind::k##Name:  \
    return copyOf<Name>(arena, n);
    KELVANE_COPY(BadExpr)
    KELVANE_COPY(Ident)
    KELVANE_COPY(BasicLit)
    KELVANE_COPY(FuncLit)
    KELVANE_COPY(ListLit)
    KELVANE_COPY(MapLit)
    KELVANE_COPY(QuantExpr)
    KELVANE_COPY(UnaryExpr)
    KELVANE_COPY(BinaryExpr)
    KELVANE_COPY(ParenExpr)
    KELVANE_COPY(SelectorExpr)
    KELVANE_COPY(IndexExpr)
    KELVANE_COPY(SliceExpr)
    KELVANE_COPY(RuleLit)
    KELVANE_COPY(CallExpr)
    KELVANE_COPY(KeyValueExpr)
    KELVANE_COPY(BadStmt)
    KELVANE_COPY(EmptyStmt)
    KELVANE_COPY(AssignStmt)
    KELVANE_COPY(BlockStmt)
    KELVANE_COPY(IfStmt)
    KELVANE_COPY(ForStmt)
    KELVANE_COPY(BranchStmt)
    KELVANE_COPY(ReturnStmt)
    KELVANE_COPY(ExprStmt)
    KELVANE_COPY(ImportSpec)
    KELVANE_COPY(File)
#undef KELVANE_COPY
    default:
      // Extension and Skip nodes end up here; comments do not, as Clone returns them before it
      // calls shallow.
      token::Fatal("clone: a node of a later stage cannot be cloned");
  }
}

// ownLists gives the copy n lists of children of its own.
void ownLists(Arena& arena, Node* n) {
  // A copied span still views the original's array, so the pointers are copied to a new array of
  // the same length and the span is set to view that.
  auto own = [&arena]<class T>(std::span<T*>& list) {
    std::span<T*> mine = arena.Uninit<T*>(list.size());
    std::copy(list.begin(), list.end(), mine.begin());
    list = mine;
  };
  // A kind whose list ForEachChild walks needs a case here, CommentGroup aside, which is not
  // copied; without one, Clone would write the new children into the original's array.
  switch (n->kind) {
    case NodeKind::kFile: {
      auto* f = static_cast<File*>(n);
      own(f->Imports);
      own(f->Stmts);
      own(f->Comments);
      break;
    }
    case NodeKind::kFuncLit: own(static_cast<FuncLit*>(n)->Params); break;
    case NodeKind::kListLit: own(static_cast<ListLit*>(n)->Elts); break;
    case NodeKind::kMapLit: own(static_cast<MapLit*>(n)->Elts); break;
    case NodeKind::kCallExpr: own(static_cast<CallExpr*>(n)->Args); break;
    case NodeKind::kBlockStmt: own(static_cast<BlockStmt*>(n)->List); break;
    default: break;
  }
}

// copy is the copy of n that Clone puts in n's place: n itself for
// comments, which are shared.
Node* copy(Arena& arena, const Node* n) {
  if (n->kind == NodeKind::kComment || n->kind == NodeKind::kCommentGroup) {
    return const_cast<Node*>(n);
  }
  Node* c = shallow(arena, n);
  ownLists(arena, c);
  return c;
}

}  // namespace

// Clone copies each node when it reaches the node's parent and keeps the
// copies whose children are still the original's on a stack of its own,
// since trees may be tens of thousands of levels deep.
Node* Clone(Arena& arena, const Node* n) {
  Node* root = copy(arena, n);
  std::vector<Node*> todo;
  if (root != n) todo.push_back(root);
  while (!todo.empty()) {
    Node* c = todo.back();
    todo.pop_back();
    ForEachChild(c, [&arena, &todo]<class T>(T*& child) {
      if (child == nullptr) return;
      Node* mine = copy(arena, child);
      if (mine != child) todo.push_back(mine);
      child = static_cast<T*>(mine);
    });
  }
  return root;
}

}  // namespace kelvane::ast
