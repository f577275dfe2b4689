// The entry point of an evaluation, and the evaluation of files, modules
// and rules; expressions and statements are in expr.cc and stmt.cc.

#include "runtime/eval/eval.h"

#include <atomic>
#include <exception>

#include "base/file.h"
#include "base/text.h"
#include "base/timer.h"
#include "runtime/eval/internal/explain.h"
#include "runtime/eval/internal/messages.h"
#include "runtime/eval/internal/profiler.h"
#include "runtime/eval/internal/state.h"

namespace kelvane::eval {

using namespace internal;  // NOLINT: the implementation of this library

namespace {

// Numbers the evaluations of the process. It is atomic because evaluations may run at once, and
// Eval increments before use, so the first gets 1.
std::atomic<uint64_t> execCounter{0};

// limitTimers fires the time limits of all evaluations, on one thread for
// the whole process. It is never destroyed, so that evaluations still
// running while the process exits find it in place.
TimerService& limitTimers() {
  static TimerService& timers = *new TimerService();
  return timers;
}

}  // namespace

namespace internal {

State::State(const EvalOpts& opts, uint64_t exec_id)
    : execId(exec_id),
      file(opts.Compiled->file()),
      fset(opts.Compiled->fileSet()),
      heap(*opts.Heap),
      scope(opts.Scope),
      importer(opts.Importer),
      modules(opts.Modules),
      timeout(opts.Timeout),
      deadline(sdk::ZeroTime()),
      trace(opts.Trace),
      runs(opts.Trace != nullptr && opts.Trace->countingRuns() ? &opts.Trace->Runs : nullptr),
      stackLimit(stack::Limit()),
      symUndefined(object::Intern("undefined")),
      symError(object::Intern("error")),
      symPrint(object::Intern("print")),
      symMain(object::Intern("main")),
      program(opts.Compiled.get()) {
  breakMarker = Value::Ref(heap.New<object::RuntimeObj>(sdk::HostValue::String("break")));
  continueMarker = Value::Ref(heap.New<object::RuntimeObj>(sdk::HostValue::String("continue")));
}

// Does not return: the Bailout unwinds to the catch in Eval, running the guards on the way.
// Callers rely on this, as EvalFile does when it dereferences path after its check.
void Fail(State& s, token::Pos pos, std::string msg) {
  throw Bailout{Error::Make<EvalError>(std::move(msg), s.fset, pos)};
}

void FailExternal(State& s, token::Pos pos, const Error& err) {
  if (s.deadline != sdk::ZeroTime() && absl::Now() >= s.deadline) throw Bailout{Error::Make<TimeoutError>(s.timeout)};
  Fail(s, pos, err.Message());
}

void Failf(State& s, token::Pos pos, std::initializer_list<std::string_view> parts) {
  std::string msg;
  for (std::string_view p : parts) msg += p;
  Fail(s, pos, std::move(msg));
}

void FailStack(State& s, const ast::Node* at) {
  Fail(s, at->Pos(),
       msg::StackSize(stack::Size() >> 20));
}

void FailMemory(State& s, const ast::Node* at, const std::bad_alloc& err) {
  Fail(s, at->Pos(), OutOfMemory(err));
}

// The check comes before the increment because a constructor that throws gets no destructor call,
// so depth must still be untouched.
FrameGuard::FrameGuard(State& s, const ast::Node* at, Scope* from) : s_(s) {
  if (s_.depth == State::kMaxDepth) {
    Fail(s_, at->Pos(), msg::StackDepth(State::kMaxDepth));
  }
  ++s_.depth;
  // A changed count at the end of the frame means that a function or rule was made meanwhile and
  // may still refer to this scope.
  closures_ = s_.closures;
  if (s_.freeScopes.empty()) {
    scope_ = s_.heap.NewScope(from);
  } else {
    scope_ = s_.freeScopes.back();
    s_.freeScopes.pop_back();
    scope_->Reset(from);
  }
}

FrameGuard::~FrameGuard() {
  --s_.depth;
  // A frame left by an error keeps its scope: the error refers to it.
  if (s_.closures == closures_ && std::uncaught_exceptions() == 0) s_.freeScopes.push_back(scope_);
}

std::string NodeTypeName(const ast::Node* n) {
  switch (n->kind) {
    case ast::NodeKind::kBadExpr: return "*ast.BadExpr";
    case ast::NodeKind::kBadStmt: return "*ast.BadStmt";
    case ast::NodeKind::kEmptyStmt: return "*ast.EmptyStmt";
    case ast::NodeKind::kKeyValueExpr: return "*ast.KeyValueExpr";
    case ast::NodeKind::kComment: return "*ast.Comment";
    case ast::NodeKind::kCommentGroup: return "*ast.CommentGroup";
    case ast::NodeKind::kImportSpec: return "*ast.ImportSpec";
    case ast::NodeKind::kFile: return "*ast.File";
    default: return "ast.Node";
  }
}

// Walks outwards, so the nearest file's table wins: code in a module's function finds the imports
// of its module, whoever calls it.
ImportTable* ImportsFor(State& s, const Scope* scope) {
  for (const Scope* sc = scope; sc != nullptr; sc = sc->outer()) {
    for (auto& [owner, table] : s.importTables) {
      if (owner == sc) return table.get();
    }
  }
  return nullptr;
}

std::optional<Value> EvalFile(State& s, const Compiled& c, Scope* scope) {
  const ast::File* f = c.file();
  s.importTables.emplace_back(scope, std::make_unique<ImportTable>());
  ImportTable& imports = *s.importTables.back().second;

  // Imports handed in as runtime objects move into the import table.
  std::vector<object::Symbol> carried;
  for (const Scope::Binding& b : scope->bindings()) {
    if (auto* rt = b.value.TryAs<object::RuntimeObj>()) {
      std::shared_ptr<sdk::Import> imp;
      if (rt->value.kind() == sdk::HostKind::kObject) {
        imp = std::dynamic_pointer_cast<sdk::Import>(rt->value.AsObject());
      }
      std::string name(object::SymbolName(b.name));
      if (imp == nullptr) {
        Fail(s, f->Pos(), msg::UnknownRuntimeObject(text::Quote(name), sdk::KindName(rt->value.kind())));
      }
      imports[name] = std::move(imp);
      carried.push_back(b.name);
    }
  }
  for (object::Symbol sym : carried) scope->Remove(sym);

  for (const ast::ImportSpec* spec : f->Imports) {
    std::optional<std::string> path = text::Unquote(spec->Path->Value);
    if (!path) Fail(s, spec->Pos(), std::string(msg::kInvalidSyntax));
    const std::string name = spec->Name != nullptr ? std::string(spec->Name->Name) : *path;
    if (s.modules != nullptr) {
      if (auto it = s.modules->find(*path); it != s.modules->end()) {
        scope->Set(object::Intern(name), EvalModule(s, spec, it->second));
        continue;
      }
    }
    if (s.importer == nullptr) Fail(s, spec->Pos(), msg::ImportNotFound(text::Quote(*path)));
    Result<std::shared_ptr<sdk::Import>> imp = s.importer->Import(*path);
    if (!imp.ok()) FailExternal(s, spec->Pos(), imp.error());
    imports[name] = std::move(*imp);
  }

  for (const ast::Stmt* st : f->Stmts) {
    if (s.explain == nullptr) [[likely]] {
      ExecStmt(s, st, scope);
      continue;
    }
    // A statement that fails outside any rule explains the error itself.
    s.explain->Open(Recorder::Kind::kStatement, st);
    ExecStmt(s, st, scope);
    s.explain->Discard();
  }

  const Value* main = scope->Lookup(s.symMain);
  if (main == nullptr) return std::nullopt;
  if (auto* r = main->TryAs<object::RuleObj>()) return EvalRule(s, r, "main");
  return *main;
}

Value EvalModule(State& s, const ast::ImportSpec* spec, const Module& m) {
  std::optional<std::string> path = text::Unquote(spec->Path->Value);
  if (!path) {
    Fail(s, spec->Pos(), msg::MalformedImport(text::Quote(spec->Path->Value)));
  }
  for (const std::string& p : s.moduleStack) {
    if (p != *path) continue;
    std::string chain;
    for (auto it = s.moduleStack.rbegin(); it != s.moduleStack.rend(); ++it) {
      chain += msg::ImportCycleLink(*it);
      if (*it == *path) break;
    }
    Fail(s, spec->Pos(), msg::ImportCycle(*path, chain));
  }
  struct Pop {
    State& s;
    ~Pop() { s.moduleStack.pop_back(); }
  };
  s.moduleStack.push_back(*path);
  Pop popper{s};
  Scope* scope = s.heap.NewScope(Universe(s.heap));
  EvalFile(s, *m.compiled, scope);
  return Value::Ref(s.heap.New<object::ModuleObj>(scope));
}

namespace {

Value evalRule(State& s, object::RuleObj* r, std::string_view ident);

// explainRule is evalRule recorded for an explanation; a rule reached
// again is recorded as it was explained the first time.
[[gnu::noinline, gnu::cold]] Value explainRule(State& s, object::RuleObj* r, std::string_view ident) {
  const ast::RuleLit* lit = r->rule;
  auto it = s.ruleMap.find(lit->Rule);
  const token::Pos shownAt = it != s.ruleMap.end() ? it->second : lit->Rule;
  if (r->value) {
    s.explain->Cached(r, ident, shownAt, *r->value);
    return *r->value;
  }
  if (lit->When != nullptr && r->whenValue && r->whenValue->IsUndefined()) {
    s.explain->Cached(r, ident, shownAt, *r->whenValue);
    return *r->whenValue;
  }
  const uint32_t i = s.explain->Rule(r, ident, shownAt);
  Value v;
  try {
    v = evalRule(s, r, ident);
  } catch (...) {
    s.explain->Fail(i);
    throw;
  }
  s.explain->CloseRule(r, v);
  return v;
}

}  // namespace

Value EvalRule(State& s, object::RuleObj* r, std::string_view ident) {
  if (s.explain != nullptr) [[unlikely]] return explainRule(s, r, ident);
  return evalRule(s, r, ident);
}

namespace {

// evalBody evaluates a rule's expression; measured, the rule's row stands
// for the expression, which gets none of its own.
Value evalBody(State& s, const ast::RuleLit* lit, Scope* scope, std::string_view ident) {
  if (s.profiler == nullptr) [[likely]] return EvalExpr(s, lit->X, scope);
  Profiler::Measure m(*s.profiler, lit, ident);
  return EvalUnmeasured(s, lit->X, scope);
}

Value evalRule(State& s, object::RuleObj* r, std::string_view ident) {
  if (r->value) return *r->value;
  const ast::RuleLit* lit = r->rule;
  if (lit->When != nullptr) {
    if (!r->whenValue) r->whenValue = EvalExpr(s, lit->When, r->scope);
    const Value w = *r->whenValue;
    if (w.IsUndefined()) return w;
    if (w.IsFalse()) {
      r->value = Value::True();
      if (s.trace != nullptr) s.trace->WhenFalse.emplace(ident);
      return Value::True();
    }
    if (!w.IsTrue()) {
      Fail(s, lit->When->Pos(), std::string(msg::kPredicateNotBool));
    }
  }
  bool recording = false;
  if (s.trace != nullptr && !s.traces.contains(lit->Rule)) {
    recording = true;
    trace::Rule& rec = s.traces[lit->Rule];
    s.trace->Open(lit->X, &rec);
    rec.Desc = ast::TextOf(lit->Doc);
    rec.Ident = std::string(ident);
    auto it = s.ruleMap.find(lit->Rule);
    rec.Pos = it != s.ruleMap.end() ? it->second : lit->Rule;
  }
  const Value v = evalBody(s, lit, r->scope, ident);
  if (recording) s.trace->Close(v);
  if (!v.IsBool() && !v.IsUndefined()) {
    Fail(s, lit->X->Pos(), std::string(msg::kRuleNotBool));
  }
  r->value = v;
  return v;
}

}  // namespace
}  // namespace internal

Result<bool> Eval(const EvalOpts& opts) {
  State s(opts, ++execCounter);
  Recorder recorder;
  if (opts.Explain != nullptr) s.explain = &recorder;
  Profiler profiler;
  if (opts.Profile != nullptr) s.profiler = &profiler;
  s.watchStmts = s.runs != nullptr || s.explain != nullptr;
  s.watchExprs = s.explain != nullptr || s.profiler != nullptr;
  s.nameRules = s.trace != nullptr || s.explain != nullptr;
  std::atomic<uint8_t> signals{static_cast<uint8_t>((opts.Explain != nullptr ? State::kExplaining : 0) |
                                                    (opts.Profile != nullptr ? State::kProfiling : 0))};
  if (s.watchExprs) s.signals = &signals;
  Timer timer;
  Error err;
  if (opts.Timeout > absl::ZeroDuration()) {
    // Time arithmetic saturates: a limit too long to end by any date ends
    // at the infinite future, and one too long for the timers' clock
    // never fires.
    s.deadline = absl::Now() + opts.Timeout;
    Result<Timer> t = limitTimers().After(absl::ToChronoNanoseconds(opts.Timeout), [&signals] {
      signals.fetch_or(State::kTimedOut, std::memory_order_relaxed);
    });
    if (t.ok()) {
      timer = std::move(*t);
      s.signals = &signals;
    } else {
      err = t.error();  // nothing is evaluated
    }
  }
  if (s.trace != nullptr) {
    s.trace->Reset();
    s.trace->Keep(opts.Heap);
    s.trace->Keep(opts.Compiled);
    // Nodes of a module's functions and rules are recorded too, and the
    // engine may drop a module's program before the trace is read.
    if (opts.Modules != nullptr) {
      for (const auto& [path, m] : *opts.Modules) s.trace->Keep(m.compiled);
    }
  }

  std::optional<Value> main;
  if (!err) {
    try {
      main = EvalFile(s, *opts.Compiled, s.scope);
    } catch (Bailout& b) {
      err = std::move(b.err);
    } catch (const std::bad_alloc& e) {  // outside any expression
      err = Error::Make<EvalError>(OutOfMemory(e), s.fset, s.file->Pos());
    }
  }
  timer.Stop();

  if (s.trace != nullptr) {
    s.trace->Abandon();
    s.trace->Rules.emplace();
    for (auto& [pos, rule] : s.traces) (*s.trace->Rules)[rule.Ident] = rule;
  }

  if (opts.Profile != nullptr) {
    try {
      profiler.Finish(*s.fset, *opts.Profile);
    } catch (const std::bad_alloc&) {
      *opts.Profile = profile::Profile();  // no memory left to show it
    }
  }

  if (opts.Explain != nullptr) {
    recorder.Finish();
    const auto* evalErr = err ? err.As<EvalError>() : nullptr;
    try {
      *opts.Explain = BuildExplanation(recorder, *s.fset, evalErr != nullptr ? evalErr->message : "");
    } catch (const std::bad_alloc&) {
      *opts.Explain = explain::Explanation();  // no memory left to show the values
    }
  }

  Result<bool> result = false;
  if (err) {
    result = err;
  } else if (!main) {
    result = Error::Make<NoMainError>(s.file, s.fset);
  } else if (auto* u = main->TryAs<object::UndefinedObj>()) {
    result = Error::Make<UndefError>(s.fset, std::vector<token::Pos>(u->pos.begin(), u->pos.end()));
  } else if (main->IsBool()) {
    result = main->IsTrue();
  } else {
    result = Error::New(msg::ResultNotBool(object::TypeString(main->type())));
  }

  if (s.trace != nullptr) {
    trace::Trace& tr = *s.trace;
    tr.Desc = ast::TextOf(s.file->Doc);
    tr.Result = result.ok() && *result;
    tr.Err = result.error();
    if (tr.Desc.empty()) {
      if (auto it = tr.Rules->find("main"); it != tr.Rules->end()) tr.Desc = it->second.Desc;
    }
  }
  return result;
}

}  // namespace kelvane::eval
