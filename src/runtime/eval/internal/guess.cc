// Where each use of a name will find its binding, guessed from the text:
// the frames (functions, for loops, quantifiers) around the use, each with
// its names in the order they are bound, the file's scope outermost. A
// frame binds its parameters or loop names first, then each name first
// assigned while it is the innermost frame, in the order of the text; a
// name bound before the file's statements run (a global handed in, an
// imported module) or first assigned by a branch not taken puts a guess
// off, and the evaluator finds such a name as if there were none.

#include "runtime/eval/internal/guess.h"

#include <vector>

#include "absl/container/flat_hash_map.h"
#include "lang/ast/children.h"
#include "lang/ast/rewrite.h"
#include "runtime/eval/import_expr.h"
#include "runtime/eval/internal/state.h"

namespace kelvane::eval::internal {

namespace {

// Frame maps the interned names of one frame to their slots.
struct Frame {
  absl::flat_hash_map<uint32_t, uint32_t> slots;
};

struct Step {
  enum Op { kVisit, kEnter, kLeave, kBind } op;
  ast::Node* node;
};

void bindName(std::vector<Frame>& frames, const ast::Ident* id) {
  if (id == nullptr || id->Sym == ast::Ident::kNoSym) return;
  auto& slots = frames.back().slots;
  slots.try_emplace(id->Sym, static_cast<uint32_t>(slots.size()));
}

void guess(const std::vector<Frame>& frames, ast::Ident* id) {
  if (id->Sym == ast::Ident::kNoSym) return;
  for (size_t k = frames.size(); k-- > 0;) {
    const auto it = frames[k].slots.find(id->Sym);
    if (it == frames[k].slots.end()) continue;
    const size_t depth = frames.size() - 1 - k;
    if (depth < (1u << (32 - kSlotBits)) - 1 && it->second < kNoHint) {
      id->Guess = static_cast<uint32_t>(depth << kSlotBits | it->second);
    }
    return;
  }
}

bool bound(const std::vector<Frame>& frames, uint32_t sym) {
  for (const Frame& f : frames) {
    if (f.slots.contains(sym)) return true;
  }
  return false;
}

}  // namespace

void GuessBindings(ast::File* f) {
  std::vector<Frame> frames(1);
  std::vector<Step> todo{{Step::kVisit, f}};
  std::vector<ast::Node*> children;
  while (!todo.empty()) {
    const Step step = todo.back();
    todo.pop_back();
    ast::Node* n = step.node;
    switch (step.op) {
      case Step::kEnter:
        frames.emplace_back();
        if (auto* fn = ast::As<ast::FuncLit>(n)) {
          for (const ast::Ident* p : fn->Params) bindName(frames, p);
        } else if (auto* l = ast::As<ast::ForStmt>(n)) {
          bindName(frames, l->Name);
          bindName(frames, l->Name2);
        } else if (auto* q = ast::As<ast::QuantExpr>(n)) {
          bindName(frames, q->Name);
          bindName(frames, q->Name2);
        }
        continue;
      case Step::kLeave:
        frames.pop_back();
        continue;
      case Step::kBind:
        if (auto* id = ast::As<ast::Ident>(n); id != nullptr && id->Sym != ast::Ident::kNoSym &&
                                               !bound(frames, id->Sym)) {
          bindName(frames, id);
        }
        continue;
      case Step::kVisit:
        break;
    }
    if (n == nullptr) continue;
    if (auto* id = ast::As<ast::Ident>(n)) {
      guess(frames, id);
      continue;
    }
    // Steps are taken from the back: each list below is pushed in the
    // reverse of the order it runs in.
    if (auto* fn = ast::As<ast::FuncLit>(n)) {
      todo.push_back({Step::kLeave, n});
      todo.push_back({Step::kVisit, fn->Body});
      todo.push_back({Step::kEnter, n});
      continue;
    }
    if (auto* l = ast::As<ast::ForStmt>(n)) {
      todo.push_back({Step::kLeave, n});
      todo.push_back({Step::kVisit, l->Body});
      todo.push_back({Step::kVisit, l->X});
      todo.push_back({Step::kEnter, n});
      continue;
    }
    if (auto* q = ast::As<ast::QuantExpr>(n)) {
      todo.push_back({Step::kLeave, n});
      todo.push_back({Step::kVisit, q->Body});
      todo.push_back({Step::kVisit, q->X});
      todo.push_back({Step::kEnter, n});
      continue;
    }
    if (auto* a = ast::As<ast::AssignStmt>(n); a != nullptr && a->Tok == token::Token::ASSIGN) {
      // The value is found first; a name bound nowhere yet is then bound
      // in the innermost frame.
      todo.push_back({Step::kVisit, a->Lhs});
      todo.push_back({Step::kBind, a->Lhs});
      todo.push_back({Step::kVisit, a->Rhs});
      continue;
    }
    children.clear();
    if (n->kind == ast::NodeKind::kExtension) {
      if (static_cast<ast::Extension*>(n)->ExtKind == kImportExpr) {
        for (ast::Expr* x : static_cast<ImportExpr*>(n)->Args) children.push_back(x);
      }
    } else if (!ast::Is<ast::ImportSpec>(n)) {
      ast::ForEachChild(n, [&children](auto*& c) { children.push_back(c); });
    }
    for (size_t i = children.size(); i-- > 0;) todo.push_back({Step::kVisit, children[i]});
  }
}

}  // namespace kelvane::eval::internal
