// Statements: blocks, assignments, if, for, return, break and continue,
// and the element iteration that for and the quantifiers share.

#include "runtime/eval/internal/binary.h"
#include "runtime/eval/internal/iterate.h"
#include "runtime/eval/internal/messages.h"
#include "runtime/eval/internal/state.h"

namespace kelvane::eval::internal {

using object::TypeString;
using token::Token;

namespace {

inline void recordRule(State& s, Value v, token::Pos target) {
  if (!s.nameRules) return;
  if (auto* r = v.TryAs<object::RuleObj>()) s.ruleMap[r->rule->Rule] = target;
}

void assignIndex(State& s, const ast::IndexExpr* ix, Value v, Scope* scope) {
  const token::Pos at = ix->Index->Pos();
  const Value x = EvalExpr(s, ix->X, scope);
  if (x.IsNull()) Fail(s, at, std::string(msg::kIndexAssignNull));
  const Value i = EvalExpr(s, ix->Index, scope);
  if (auto* m = x.TryAs<object::MapObj>()) {
    m->Set(i, v);
    return;
  }
  if (auto* l = x.TryAs<object::ListObj>()) {
    if (!i.IsInt()) Fail(s, at, msg::ListIndex(TypeString(i.type())));
    const auto n = static_cast<int64_t>(l->elts().size());
    int64_t k = i.AsInt();
    if (k >= n) {
      Fail(s, at, msg::AssignOutOfRange(k, n));
    }
    if (k < 0) k += n;
    if (k < 0) {
      Fail(s, at,
           msg::AssignNegativeOutOfRange(i.AsInt(), n));
    }
    l->Unshare();
    l->elts()[static_cast<size_t>(k)] = v;
    return;
  }
  Fail(s, at, msg::IndexAssignTarget(TypeString(x.type())));
}

void assign(State& s, const ast::AssignStmt* a, Scope* scope) {
  Value v;
  switch (a->Tok) {
    case Token::ASSIGN:
      v = EvalExpr(s, a->Rhs, scope);
      break;
    case Token::ADD_ASSIGN: case Token::SUB_ASSIGN: case Token::MUL_ASSIGN:
    case Token::DIV_ASSIGN: case Token::MOD_ASSIGN: {
      static constexpr Token kOps[] = {Token::ADD, Token::SUB, Token::MUL, Token::DIV, Token::MOD};
      const Token op = kOps[static_cast<int>(a->Tok) - static_cast<int>(Token::ADD_ASSIGN)];
      v = EvalArithmetic(s, op, a->Lhs, a->Rhs, a->Lhs, scope);
      break;
    }
    default:
      Fail(s, a->TokPos, msg::AssignToken(token::String(a->Tok)));
  }
  if (const auto* id = ast::As<ast::Ident>(a->Lhs)) {
    const object::Symbol sym = Sym(id);
    if (Value* bound = const_cast<Value*>(Resolve(s, id, sym, scope))) {
      *bound = v;
    } else {
      scope->Set(sym, v);
    }
    recordRule(s, v, id->NamePos);
    return;
  }
  if (const auto* ix = ast::As<ast::IndexExpr>(a->Lhs)) {
    assignIndex(s, ix, v, scope);
    recordRule(s, v, ix->X->Pos());
    return;
  }
  Fail(s, a->Pos(), msg::AssignTarget(NodeTypeName(a->Lhs)));
}

// Runs the body in one frame scope shared by all iterations, so names bound in one pass are still
// bound in the next.
void execFor(State& s, const ast::ForStmt* f, Scope* scope) {
  FrameGuard frame(s, f, scope);
  ++s.loopDepth;
  // Restores the count in a destructor because Fail unwinds by exception and would skip a plain
  // decrement.
  struct Leave {
    State& s;
    ~Leave() { --s.loopDepth; }
  } leaver{s};
  ForEach(s, f->X, f->Name, f->Name2, frame.scope(), [&] {
    ExecBlock(s, f->Body->List, frame.scope());
    if (!s.returnObj) return true;
    // A continue marker has done its work once it has ended the body, so it is cleared and the
    // loop goes on.
    if (Identical(*s.returnObj, s.continueMarker)) {
      s.returnObj.reset();
      return true;
    }
    // A break marker is cleared here so that it ends this loop alone. A real return value stays
    // pending and stops the enclosing blocks and loops too.
    if (Identical(*s.returnObj, s.breakMarker)) s.returnObj.reset();
    return false;
  });
}

}  // namespace

void ExecBlock(State& s, std::span<ast::Stmt* const> list, Scope* scope) {
  for (const ast::Stmt* st : list) {
    ExecStmt(s, st, scope);
    // A pending result, be it a return value, break or continue, skips the remaining statements
    // and is left for the caller to consume.
    if (s.returnObj) return;
  }
}

namespace {

// execStmt runs one statement, the dispatch of ExecStmt.
[[gnu::always_inline]] inline void execStmt(State& s, const ast::Stmt* st, Scope* scope) {
  switch (st->kind) {
    case ast::NodeKind::kBlockStmt:
      ExecBlock(s, static_cast<const ast::BlockStmt*>(st)->List, scope);
      return;
    case ast::NodeKind::kExprStmt:
      EvalExpr(s, static_cast<const ast::ExprStmt*>(st)->X, scope);
      s.returnObj.reset();
      return;
    case ast::NodeKind::kAssignStmt:
      assign(s, static_cast<const ast::AssignStmt*>(st), scope);
      return;
    case ast::NodeKind::kIfStmt: {
      const auto* is = static_cast<const ast::IfStmt*>(st);
      const Value c = EvalExpr(s, is->Cond, scope);
      if (!c.IsBool()) {
        Fail(s, is->Cond->Pos(), msg::IfCondition(TypeString(c.type())));
      }
      if (c.IsTrue()) {
        ExecBlock(s, is->Body->List, scope);
      } else if (is->Else != nullptr) {
        ExecStmt(s, is->Else, scope);
      }
      return;
    }
    case ast::NodeKind::kForStmt:
      execFor(s, static_cast<const ast::ForStmt*>(st), scope);
      return;
    case ast::NodeKind::kReturnStmt:
      s.returnObj = EvalExpr(s, static_cast<const ast::ReturnStmt*>(st)->Result, scope);
      return;
    case ast::NodeKind::kBranchStmt: {
      const auto* b = static_cast<const ast::BranchStmt*>(st);
      if (s.loopDepth == 0) {
        // Only possible in a function literal written inside a loop and
        // called from elsewhere: its loop is not the caller's.
        Fail(s, b->Pos(), msg::BranchOutsideLoop(token::String(b->Tok)));
      }
      if (b->Tok == Token::BREAK) {
        s.returnObj = s.breakMarker;
      } else if (b->Tok == Token::CONTINUE) {
        s.returnObj = s.continueMarker;
      } else {
        Fail(s, b->Pos(), msg::UnexpectedBranch(token::String(b->Tok)));
      }
      return;
    }
    case ast::NodeKind::kEmptyStmt:
      return;  // a written ";" or a stray "}": nothing to do
    default:
      Fail(s, st->Pos(), msg::UnexpectedNode(NodeTypeName(st)));
  }
}

// watchedStmt is ExecStmt when statements are watched: it counts the
// statement's runs, and for an explanation drops what the statement
// recorded once it has run, unless it returned its function's value.
[[gnu::noinline, gnu::cold]] void watchedStmt(State& s, const ast::Stmt* st, Scope* scope) {
  if (s.runs != nullptr) ++(*s.runs)[st->Pos()];
  if (s.explain == nullptr) {
    execStmt(s, st, scope);
    return;
  }
  const size_t mark = s.explain->Mark();
  execStmt(s, st, scope);
  if (!s.returnObj || Identical(*s.returnObj, s.breakMarker) || Identical(*s.returnObj, s.continueMarker)) {
    s.explain->Drop(mark);
  }
}

}  // namespace

void ExecStmt(State& s, const ast::Stmt* st, Scope* scope) {
  CheckTime(s);
  if (s.watchStmts) [[unlikely]] {
    watchedStmt(s, st, scope);
    return;
  }
  execStmt(s, st, scope);
}

}  // namespace kelvane::eval::internal
