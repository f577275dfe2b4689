// Calls of policy functions and of functions provided from outside.

#include "runtime/eval/internal/messages.h"
#include "runtime/eval/internal/state.h"

namespace kelvane::eval::internal {

using object::TypeString;

Value EvalCall(State& s, const ast::CallExpr* c, Scope* scope) {
  const Value fn = EvalExpr(s, c->Fun, scope);
  // Positions are found only when needed: in a chain of calls, finding the
  // callee's position walks the whole chain.
  if (auto* f = fn.TryAs<object::FuncObj>()) {
    const auto& params = f->lit->Params;
    if (params.size() != c->Args.size()) {
      Fail(s, c->Fun->Pos(), msg::ArgumentCount(params.size(), c->Args.size()));
    }
    FrameGuard frame(s, c, f->scope);
    struct Loops {  // a function's body starts outside any loop
      State& s;
      int saved;
      ~Loops() { s.loopDepth = saved; }
    } restore{s, s.loopDepth};
    s.loopDepth = 0;
    for (size_t i = 0; i < params.size(); ++i) {
      frame.scope()->Set(Sym(params[i]), EvalExpr(s, c->Args[i], scope));
    }
    if (s.runs != nullptr) [[unlikely]] ++(*s.runs)[f->lit->Pos()];
    // An explanation shows what the body returned below the call.
    if (s.explain != nullptr) [[unlikely]] s.explain->Open(Recorder::Kind::kBody, f->lit);
    for (const ast::Stmt* st : f->lit->Body->List) {
      ExecStmt(s, st, frame.scope());
      if (s.returnObj) {
        const Value v = *s.returnObj;
        s.returnObj.reset();
        if (s.explain != nullptr) [[unlikely]] s.explain->Close(v);
        return v;
      }
    }
    Fail(s, c->Pos(), std::string(msg::kNoReturn));
  }
  if (auto* ext = fn.TryAs<object::ExternalObj>()) {
    std::vector<Value> args;
    args.reserve(c->Args.size());
    for (const ast::Expr* a : c->Args) args.push_back(EvalExpr(s, a, scope));
    Result<sdk::HostValue> r = ext->external->Call(args);
    const token::Pos at = c->Fun->Pos();
    if (!r.ok()) FailExternal(s, at, r.error());
    const Value v = FromHost(s, *r, at);
    if (auto* u = v.TryAs<object::UndefinedObj>(); u != nullptr && u->pos.empty()) {
      const token::Pos p[] = {at};
      return s.heap.Undefined(p);
    }
    return v;
  }
  Fail(s, c->Fun->Pos(), msg::NotAFunction(TypeString(fn.type())));
}

}  // namespace kelvane::eval::internal
