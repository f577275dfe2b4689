// Expressions: literals, identifiers, unary operators, index, slice,
// selectors, import accesses and quantifiers.

#include <algorithm>
#include <memory>

#include "base/text.h"
#include "runtime/encoding/host_to_object.h"
#include "runtime/encoding/object_to_host.h"
#include "runtime/eval/internal/iterate.h"
#include "runtime/eval/internal/numbers.h"
#include "runtime/eval/internal/messages.h"
#include "runtime/eval/internal/profiler.h"
#include "runtime/eval/internal/state.h"

namespace kelvane::eval::internal {

using object::Type;
using object::TypeString;

namespace {

// Literals are stored as source text and parsed on each evaluation, so text that doesn't parse
// fails here, at the literal's position. The dereferences of v rely on Fail never returning. Like
// its sibling helpers it is noinline, which keeps its locals out of the frame of EvalExpr, the
// function that recurses for each nested expression.
[[gnu::noinline]] Value evalLit(State& s, const ast::BasicLit* lit) {
  switch (lit->Kind) {
    case token::Token::INT: {
      Result<int64_t> v = ParseInt(lit->Value);
      if (!v.ok()) Fail(s, lit->ValuePos, v.error().Message());
      return Value::Int(*v);
    }
    case token::Token::FLOAT: {
      Result<double> v = ParseFloat(lit->Value);
      if (!v.ok()) Fail(s, lit->ValuePos, v.error().Message());
      return Value::Float(*v);
    }
    case token::Token::STRING: {
      std::optional<std::string> v = text::Unquote(lit->Value);
      if (!v) Fail(s, lit->ValuePos, std::string(msg::kInvalidSyntax));
      return s.heap.String(*v);
    }
    default:
      Fail(s, lit->ValuePos, msg::UnknownLiteral(token::String(lit->Kind)));
  }
}

// The undefined value records where it arose; the one-element array is there because the heap
// takes a list of positions.
Value undefinedAt(State& s, token::Pos pos) {
  const token::Pos p[] = {pos};
  return s.heap.Undefined(p);
}

[[gnu::noinline]] Value evalUnary(State& s, const ast::UnaryExpr* u, Scope* scope) {
  const Value x = EvalExpr(s, u->X, scope);
  switch (u->Op) {
    case token::Token::SUB:
      // An undefined operand is handed on as it is, so it keeps the position at which it first
      // arose.
      if (x.IsUndefined()) return x;
      // Subtracting as unsigned wraps instead of overflowing, which would be undefined behaviour
      // for a signed type. The smallest int64_t therefore negates to itself, while 5 becomes 2^64
      // - 5 and converts back to -5.
      if (x.IsInt()) return Value::Int(static_cast<int64_t>(0 - static_cast<uint64_t>(x.AsInt())));
      if (x.IsFloat()) return Value::Float(-x.AsFloat());
      Fail(s, u->OpPos, msg::Negation(TypeString(x.type())));
    case token::Token::BANG:
    case token::Token::NOT:
      if (x.IsUndefined()) return x;
      if (x.IsBool()) return Value::Bool(!x.IsTrue());
      Fail(s, u->OpPos, msg::NotOperand(TypeString(x.type())));
    default:
      Fail(s, u->OpPos, msg::UnsupportedOperator(token::String(u->Op)));
  }
}

[[gnu::noinline]] Value evalIndex(State& s, const ast::IndexExpr* ix, Scope* scope) {
  const Value x = EvalExpr(s, ix->X, scope);
  if (x.IsNull()) return undefinedAt(s, ix->X->Pos());
  const Value i = EvalExpr(s, ix->Index, scope);
  if (auto* m = x.TryAs<object::MapObj>()) {
    if (const std::optional<Value> v = m->Get(i)) return *v;
    return undefinedAt(s, ix->X->Pos());
  }
  if (auto* l = x.TryAs<object::ListObj>()) {
    if (!i.IsInt()) {
      Fail(s, ix->Index->Pos(), msg::ListIndex(TypeString(i.type())));
    }
    const auto& elts = l->elts();
    const auto n = static_cast<int64_t>(elts.size());
    int64_t k = i.AsInt();
    if (k < 0) k += n;
    if (k >= 0 && k < n) return elts[static_cast<size_t>(k)];
    return undefinedAt(s, ix->X->Pos());
  }
  Fail(s, ix->Index->Pos(), msg::NotIndexable(TypeString(x.type())));
}

[[gnu::noinline]] Value evalSlice(State& s, const ast::SliceExpr* se, Scope* scope) {
  const Value x = EvalExpr(s, se->X, scope);
  auto bound = [&](const ast::Expr* e) -> std::optional<int64_t> {
    if (e == nullptr) return std::nullopt;
    const Value v = EvalExpr(s, e, scope);
    if (!v.IsInt()) Fail(s, e->Pos(), msg::SliceIndex(TypeString(v.type())));
    return v.AsInt();
  };
  const int64_t low = bound(se->Low).value_or(0);
  const std::optional<int64_t> high = bound(se->High);
  if (x.IsUndefined()) return x;
  auto inRange = [&](int64_t n) { return 0 <= low && low <= high.value_or(n) && high.value_or(n) <= n; };
  if (auto* str = x.TryAs<object::StringObj>()) {
    const auto n = static_cast<int64_t>(str->value.size());
    if (!inRange(n)) return undefinedAt(s, se->X->Pos());
    return s.heap.String(str->value.substr(low, high.value_or(n) - low));
  }
  if (auto* l = x.TryAs<object::ListObj>()) {
    const auto& elts = l->elts();
    const auto n = static_cast<int64_t>(elts.size());
    if (!inRange(n)) return undefinedAt(s, se->X->Pos());
    object::ListObj* out = s.heap.NewList(static_cast<size_t>(high.value_or(n) - low));
    out->elts().assign(elts.begin() + low, elts.begin() + high.value_or(n));
    return Value::Ref(out);
  }
  if (x.IsNull()) return undefinedAt(s, se->X->Pos());
  Fail(s, se->Pos(), msg::NotSliceable(TypeString(x.type())));
}

// The new object holds the scope in which the literal was evaluated. The unchecked cast to RuleLit
// depends on EvalExpr sending only function and rule literals here.
[[gnu::noinline]] Value closure(State& s, const ast::Expr* e, Scope* scope) {
  ++s.closures;
  if (const auto* f = ast::As<ast::FuncLit>(e)) return Value::Ref(s.heap.New<object::FuncObj>(f, scope));
  return Value::Ref(s.heap.New<object::RuleObj>(static_cast<const ast::RuleLit*>(e), scope));
}

[[gnu::noinline]] Value evalList(State& s, const ast::ListLit* l, Scope* scope) {
  object::ListObj* out = s.heap.NewList(l->Elts.size());
  for (const ast::Expr* x : l->Elts) out->elts().push_back(EvalExpr(s, x, scope));
  return Value::Ref(out);
}

[[noreturn, gnu::noinline]] void unexpected(State& s, const ast::Node* n) {
  Fail(s, n->Pos(), msg::UnexpectedNode(NodeTypeName(n)));
}

[[gnu::noinline]] Value evalMap(State& s, const ast::MapLit* m, Scope* scope) {
  object::MapObj* out = s.heap.NewMap(m->Elts.size());
  for (const ast::Expr* x : m->Elts) {
    const auto* kv = ast::As<ast::KeyValueExpr>(x);
    if (kv == nullptr) unexpected(s, x);
    // The key gets its own statement because C++ leaves the order of call arguments open; this way
    // it is evaluated before its value.
    const Value k = EvalExpr(s, kv->Key, scope);
    out->Append(k, EvalExpr(s, kv->Value, scope));
  }
  return Value::Ref(out);
}

// selectFrom applies .name to x (the selector's operand, evaluated).
Value selectFrom(State& s, const ast::SelectorExpr* sel, Value x, Scope* scope) {
  const ast::Ident* name = sel->Sel;
  if (auto* m = x.TryAs<object::ModuleObj>()) {
    const Value* v = m->scope->Lookup(Sym(name));
    if (v == nullptr) return undefinedAt(s, name->NamePos);
    if (auto* r = v->TryAs<object::RuleObj>()) return EvalRule(s, r, name->Name);
    return *v;
  }
  if (auto* ext = x.TryAs<object::ExternalObj>()) {
    Result<sdk::HostValue> v = ext->external->Get(name->Name);
    if (!v.ok()) FailExternal(s, name->NamePos, v.error());
    if (v->IsNothing()) return undefinedAt(s, name->NamePos);
    return FromHost(s, *v, name->NamePos);
  }
  if (auto* m = x.TryAs<object::MapObj>()) {
    // GetString answers a lazy map from its source without filling it.
    if (const std::optional<Value> v = m->GetString(name->Name)) return *v;
    return undefinedAt(s, name->NamePos);
  }
  if (x.IsUndefined()) return x;
  Fail(s, sel->Pos(),
       msg::NoSelectors(TypeString(x.type())));
}

[[gnu::noinline]] Value evalSelector(State& s, const ast::SelectorExpr* sel, Scope* scope) {
  Value x;
  // A bare name goes straight to EvalIdent with module_ok set, because EvalExpr would pass false
  // and reject a module name.
  if (const auto* id = ast::As<ast::Ident>(sel->X)) {
    x = EvalIdent(s, id, scope, true);
  } else {
    x = EvalExpr(s, sel->X, scope);
  }
  return selectFrom(s, sel, x, scope);
}

}  // namespace

Value FromHost(State& s, const sdk::HostValue& v, token::Pos pos) {
  Result<Value> o = encoding::HostToObject(s.heap, v);
  if (!o.ok()) Fail(s, pos, o.error().Message());
  return *o;
}

uint32_t* NewHints(State& s, const Compiled& c) {
  auto at = std::make_unique_for_overwrite<uint32_t[]>(c.names());
  std::fill_n(at.get(), c.names(), kNoHint);
  s.hintTables.push_back({c.programId(), std::move(at)});
  return s.hintTables.back().at.get();
}

namespace {

// hintsOf is the evaluation's table for the program numbered prog, or
// nullptr before the program has one.
uint32_t* hintsOf(const State& s, uint32_t prog) {
  for (const State::HintTable& t : s.hintTables) {
    if (t.prog == prog) return t.at.get();
  }
  return nullptr;
}

}  // namespace

uint32_t& HintSlow(State& s, const ast::Ident* id) {
  uint32_t* table = hintsOf(s, id->Prog);
  auto owns = [id](const Compiled& c) { return c.programId() == id->Prog && id->Ref < c.names(); };
  if (table == nullptr && owns(*s.program)) table = NewHints(s, *s.program);
  if (table == nullptr && s.modules != nullptr) {
    for (const auto& [path, m] : *s.modules) {
      if (owns(*m.compiled)) {
        table = NewHints(s, *m.compiled);
        break;
      }
    }
  }
  if (table == nullptr) return s.noHint;
  s.hintProg = id->Prog;
  s.hints = table;
  return table[id->Ref];
}

const Value* ResolveSlow(uint32_t& hint, object::Symbol sym, const Scope* scope) {
  uint32_t depth = 0, slot = 0;
  const Value* v = scope->Locate(sym, depth, slot);
  if (v != nullptr && depth < (1u << (32 - kSlotBits)) - 1 && slot < (1u << kSlotBits)) {
    hint = depth << kSlotBits | slot;
  }
  return v;
}

Value EvalIdent(State& s, const ast::Ident* id, Scope* scope, bool module_ok) {
  const object::Symbol sym = Sym(id);
  if (sym == s.symUndefined) return undefinedAt(s, id->NamePos);
  if (const Value* v = Resolve(s, id, sym, scope)) {
    if (auto* r = v->TryAs<object::RuleObj>()) return EvalRule(s, r, id->Name);
    if (!module_ok && v->type() == Type::kModule) {
      Fail(s, id->NamePos,
           msg::ModuleWithoutSelector(text::Quote(id->Name)));
    }
    return *v;
  }
  if (sym == s.symError) return MakeError(s);
  if (sym == s.symPrint) return MakePrint(s);
  if (ImportTable* t = ImportsFor(s, scope); t != nullptr && t->contains(id->Name)) {
    Fail(s, id->NamePos,
         msg::ImportWithoutSelector(text::Quote(id->Name)));
  }
  Fail(s, id->NamePos, msg::UnknownIdentifier(id->Name));
}

// kImportKey names the one key of an import access's request, so that its
// answer can be told among the results an import sends back.
constexpr uint64_t kImportKey = 42;

Value EvalImport(State& s, const ImportExpr* ie, Scope* scope) {
  if (scope->Lookup(Sym(ie->Root)) != nullptr) return EvalExpr(s, ie->Original, scope);
  ImportTable* table = ImportsFor(s, scope);
  auto it = table != nullptr ? table->find(ie->Import()) : ImportTable::iterator();
  if (table == nullptr || it == table->end()) {
    Fail(s, ie->StartPos, msg::ImportAccessNotFound(ie->Import()));
  }
  sdk::GetReq req;
  req.ExecId = s.execId;
  req.ExecDeadline = s.deadline;
  req.KeyId = kImportKey;
  req.MemoryLimit = s.heap.limit();
  req.Keys.assign(ie->Keys.begin(), ie->Keys.end());
  if (ie->HasArgs) {
    std::vector<sdk::HostValue> args;
    args.reserve(ie->Args.size());
    for (const ast::Expr* a : ie->Args) {
      Result<sdk::HostValue> h = encoding::ObjectToHost(EvalExpr(s, a, scope));
      if (!h.ok()) Fail(s, ie->StartPos, msg::ConvertingArgument(h.error().Message()));
      args.push_back(std::move(*h));
    }
    req.Args = std::move(args);
  }
  Result<std::vector<sdk::GetResult>> res = it->second->Get(std::span<const sdk::GetReq>(&req, 1));
  if (!res.ok()) FailExternal(s, ie->StartPos, res.error());
  for (const sdk::GetResult& r : *res) {
    if (r.KeyId != kImportKey) continue;
    if (r.Value.kind() == sdk::HostKind::kUndefined) break;
    return FromHost(s, r.Value, ie->StartPos);
  }
  return undefinedAt(s, ie->StartPos);
}

namespace {

// beginElement records the element a quantifier's loop variables were
// just bound to.
[[gnu::noinline, gnu::cold]] void beginElement(State& s, const ast::QuantExpr* q, const Scope* scope) {
  auto bound = [&](const ast::Ident* id) {
    const Value* v = id != nullptr ? scope->Lookup(Sym(id)) : nullptr;
    return v != nullptr ? *v : Value();
  };
  s.explain->BeginElement(q, bound(q->Name), bound(q->Name2));
}

}  // namespace

Value EvalQuant(State& s, const ast::QuantExpr* q, Scope* scope) {
  FrameGuard frame(s, q, scope);
  const bool all = q->Op == token::Token::ALL;
  std::optional<Value> result;
  ForEach(s, q->X, q->Name, q->Name2, frame.scope(), [&] {
    if (s.explain != nullptr) [[unlikely]] beginElement(s, q, frame.scope());
    const Value v = EvalExpr(s, q->Body, frame.scope());
    if (v.IsBool()) {
      const bool decided = v.IsTrue() != all;
      if (s.explain != nullptr) [[unlikely]] s.explain->EndElement(v, decided);
      if (decided) {
        result = v;
        return false;
      }
      return true;
    }
    if (v.IsUndefined()) {
      if (s.explain != nullptr) [[unlikely]] s.explain->EndElement(v, false);
      result = v;
      return true;
    }
    Fail(s, q->Body->Pos(), std::string(msg::kQuantifierNotBool));
  });
  if (result) return *result;
  return Value::Bool(all);
}

namespace {

// evalNode evaluates one node, the dispatch of EvalExpr.
[[gnu::always_inline]] inline Value evalNode(State& s, const ast::Expr* e, Scope* scope) {
  try {
    switch (e->kind) {
      case ast::NodeKind::kIdent: {
        // The common case inline: a bound name holding a plain value.
        const auto* id = static_cast<const ast::Ident*>(e);
        if (const Value* v = PlainBinding(s, id, scope)) return *v;
        return EvalIdent(s, id, scope, false);
      }
      case ast::NodeKind::kBasicLit:
        return evalLit(s, static_cast<const ast::BasicLit*>(e));
      case ast::NodeKind::kFuncLit:
      case ast::NodeKind::kRuleLit:
        return closure(s, e, scope);
      case ast::NodeKind::kListLit:
        return evalList(s, static_cast<const ast::ListLit*>(e), scope);
      case ast::NodeKind::kMapLit:
        return evalMap(s, static_cast<const ast::MapLit*>(e), scope);
      case ast::NodeKind::kParenExpr:
        return EvalExpr(s, static_cast<const ast::ParenExpr*>(e)->X, scope);
      case ast::NodeKind::kUnaryExpr:
        return evalUnary(s, static_cast<const ast::UnaryExpr*>(e), scope);
      case ast::NodeKind::kBinaryExpr:
        return EvalBinary(s, static_cast<const ast::BinaryExpr*>(e), scope);
      case ast::NodeKind::kIndexExpr:
        return evalIndex(s, static_cast<const ast::IndexExpr*>(e), scope);
      case ast::NodeKind::kSliceExpr:
        return evalSlice(s, static_cast<const ast::SliceExpr*>(e), scope);
      case ast::NodeKind::kSelectorExpr:
        return evalSelector(s, static_cast<const ast::SelectorExpr*>(e), scope);
      case ast::NodeKind::kQuantExpr:
        return EvalQuant(s, static_cast<const ast::QuantExpr*>(e), scope);
      case ast::NodeKind::kCallExpr:
        return EvalCall(s, static_cast<const ast::CallExpr*>(e), scope);
      case ast::NodeKind::kExtension: {
        const auto* ext = static_cast<const ast::Extension*>(e);
        if (ext->ExtKind == kConstExpr) return static_cast<const ConstExpr*>(ext)->Value;
        return EvalImport(s, static_cast<const ImportExpr*>(ext), scope);
      }
      default:
        unexpected(s, e);
    }
  } catch (const std::bad_alloc& err) {
    // The innermost expression that ran out of memory reports it.
    FailMemory(s, e, err);
  }
}

// leaf records the value of a selector's name operand, which is read
// without an expression node of its own.
void leaf(State& s, const ast::Expr* e, const Scope* scope) {
  const auto* sel = ast::As<ast::SelectorExpr>(e);
  const auto* id = sel != nullptr ? ast::As<ast::Ident>(sel->X) : nullptr;
  if (id == nullptr) return;
  if (const Value* v = scope->Lookup(Sym(id))) s.explain->Leaf(id, *v);
}

// explainExpr is evalNode recorded for an explanation.
[[gnu::noinline, gnu::cold]] Value explainExpr(State& s, const ast::Expr* e, Scope* scope) {
  const uint32_t i = s.explain->Open(Recorder::Kind::kExpr, e);
  Value v;
  try {
    v = evalNode(s, e, scope);
  } catch (...) {
    leaf(s, e, scope);
    s.explain->Fail(i);
    throw;
  }
  leaf(s, e, scope);
  s.explain->Close(v);
  return v;
}

// watchedNode is evalNode, explained when the evaluation explains.
[[gnu::noinline, gnu::cold]] Value watchedNode(State& s, const ast::Expr* e, Scope* scope) {
  return s.explain != nullptr ? explainExpr(s, e, scope) : evalNode(s, e, scope);
}

// watchedExpr is evalNode explained, measured, or both.
[[gnu::noinline, gnu::cold]] Value watchedExpr(State& s, const ast::Expr* e, Scope* scope) {
  if (s.profiler == nullptr) return explainExpr(s, e, scope);
  // An import access through a bound name is its original expression,
  // which is measured in its place.
  const bool measured =
      Profiler::Measured(e) &&
      !(e->kind == ast::NodeKind::kExtension && scope->Lookup(Sym(static_cast<const ImportExpr*>(e)->Root)) != nullptr);
  if (!measured) return watchedNode(s, e, scope);
  Profiler::Measure m(*s.profiler, e);
  return watchedNode(s, e, scope);
}

}  // namespace

Value EvalUnmeasured(State& s, const ast::Expr* e, Scope* scope) {
  CheckTime(s);
  CheckStack(s, e);
  return watchedNode(s, e, scope);
}

Value EvalExpr(State& s, const ast::Expr* e, Scope* scope) {
  // One test for the time limit, an explanation and a profile.
  if (s.signals != nullptr) {
    const uint8_t signals = s.signals->load(std::memory_order_relaxed);
    if (signals != 0) [[unlikely]] {
      CheckTime(s);  // past it, the evaluation is being explained or profiled
      CheckStack(s, e);
      return watchedExpr(s, e, scope);
    }
  }
  CheckStack(s, e);
  return evalNode(s, e, scope);
}

}  // namespace kelvane::eval::internal
