#ifndef KELVANE_RUNTIME_EVAL_INTERNAL_STATE_H_
#define KELVANE_RUNTIME_EVAL_INTERNAL_STATE_H_

// The state of one evaluation and the helpers every part of the evaluator
// shares. Nothing here leaves runtime/eval.

#include <atomic>
#include <cassert>
#include <initializer_list>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "base/stack.h"
#include "lang/object/external.h"
#include "lang/object/heap.h"
#include "lang/object/symbol.h"
#include "runtime/eval/eval.h"
#include "runtime/eval/import_expr.h"
#include "runtime/eval/internal/pattern.h"
#include "runtime/eval/internal/recorder.h"

namespace kelvane::eval::internal {

using object::Scope;
using object::Value;

class Profiler;

// Bailout carries a runtime error while an evaluation unwinds to Eval.
struct Bailout {
  Error err;
};

// ImportTable maps the names a file binds imports to, to the live imports.
using ImportTable = std::map<std::string, std::shared_ptr<sdk::Import>, std::less<>>;

// A hint is a slot of a scope in its low kSlotBits bits and the depth of
// that scope above them (see Resolve); kNoHint is none, and fails at once.
// An identifier's Guess is written the same way.
inline constexpr uint32_t kSlotBits = 24;
inline constexpr uint32_t kNoHint = (1u << kSlotBits) - 1;
static_assert(kNoHint == ast::Ident::kNoGuess);

struct State {
  State(const EvalOpts& opts, uint64_t exec_id);

  uint64_t execId;
  const ast::File* file;
  const token::FileSet* fset;
  static constexpr int kMaxDepth = 500;
  int depth = 0;
  object::Heap& heap;
  Scope* scope;
  importer::Importer* importer;
  const std::map<std::string, Module, std::less<>>* modules;
  absl::Duration timeout;
  absl::Time deadline;
  trace::Trace* trace;
  // signals is what every node's evaluation looks at: kTimedOut, set by the
  // timer, kExplaining and kProfiling. Absent without a limit, an
  // explanation or a profile, so that the common case is one test.
  static constexpr uint8_t kTimedOut = 1, kExplaining = 2, kProfiling = 4;
  const std::atomic<uint8_t>* signals = nullptr;
  // runs counts statements and calls, for coverage; absent unless the
  // trace asks for it.
  absl::flat_hash_map<token::Pos, uint64_t>* runs = nullptr;
  uintptr_t stackLimit;  // the lowest stack address recursion may reach

  // Each file (the policy and every module evaluation) has its own import
  // table, tied to its top-level scope: code consults the table of the file
  // whose scope its own scope chain leads to.
  std::vector<std::pair<const Scope*, std::unique_ptr<ImportTable>>> importTables;
  std::vector<std::string> moduleStack;

  // Frames reuse the scopes of frames that ended with nothing referring to
  // them: closures counts the functions and rules made so far (each keeps
  // its scope chain), and a frame in which it did not change leaves its
  // scope to freeScopes.
  uint64_t closures = 0;
  std::vector<Scope*> freeScopes;

  // patterns holds the patterns of matches other than literals, made on
  // first use.
  std::unique_ptr<PatternCache> patterns;

  // loopDepth counts the for loops entered in the function being run, so
  // that break and continue outside a loop of their own function fail.
  int loopDepth = 0;

  // The pending control result: a returned value, or a loop marker.
  std::optional<Value> returnObj;
  Value breakMarker, continueMarker;

  // Trace recording.
  absl::flat_hash_map<token::Pos, token::Pos> ruleMap;
  // explain records what decided the result, when the caller asked why.
  Recorder* explain = nullptr;
  // profiler measures the rules and expressions, when asked for a profile.
  Profiler* profiler = nullptr;
  // watchExprs: every expression goes through EvalExpr, for explain or the
  // profiler, even where an operand could be read in place.
  bool watchExprs = false;
  // watchStmts: statements are counted (runs) or recorded (explain).
  bool watchStmts = false;
  // nameRules: ruleMap is kept, for a trace or an explanation.
  bool nameRules = false;
  std::map<token::Pos, trace::Rule> traces;

  object::Symbol symUndefined, symError, symPrint, symMain;

  // Where this evaluation last found each use of a name whose guess was
  // wrong (see Resolve): a table for each program of the evaluation (the
  // policy, its modules), made on first use. hints is the table of
  // program hintProg, the one read last; kNoTable, which no program's id
  // can be (ids count the programs alive), until there is one. A use of a
  // name outside the evaluation's programs keeps its hint in noHint, which
  // any such use may overwrite: hints are checked anyway.
  static constexpr uint32_t kNoTable = ast::Ident::kNoProg - 1;
  struct HintTable {
    uint32_t prog;
    std::unique_ptr<uint32_t[]> at;
  };
  const Compiled* program;
  std::vector<HintTable> hintTables;
  uint32_t hintProg = kNoTable;
  uint32_t* hints = nullptr;
  uint32_t noHint = kNoHint;
};

// Fail unwinds the evaluation with a runtime error at pos.
[[noreturn]] void Fail(State& s, token::Pos pos, std::string msg);

// FailExternal unwinds with err, the failure of an import or of a call
// into one, at pos; or with the time-out once the time limit has passed,
// since what an import could not do in time failed by the limit.
[[noreturn, gnu::cold, gnu::noinline]] void FailExternal(State& s, token::Pos pos, const Error& err);

// Failf is Fail with the message made of parts, built out of line so that
// the hot paths that may fail carry no string code of their own.
[[noreturn, gnu::cold, gnu::noinline]] void Failf(State& s, token::Pos pos,
                                                  std::initializer_list<std::string_view> parts);

// CheckTime unwinds with a TimeoutError once the limit has passed.
inline void CheckTime(State& s) {
  if (s.signals != nullptr && (s.signals->load(std::memory_order_relaxed) & State::kTimedOut) != 0) {
    throw Bailout{Error::Make<TimeoutError>(s.timeout)};
  }
}

// CheckStack unwinds with a runtime error when the native stack is nearly
// used up: expressions, calls and rules nested too deeply for the thread.
[[noreturn, gnu::cold, gnu::noinline]] void FailStack(State& s, const ast::Node* at);
[[gnu::always_inline]] inline void CheckStack(State& s, const ast::Node* at) {
  if (stack::Here() < s.stackLimit) [[unlikely]] FailStack(s, at);
}

// FailMemory unwinds with a runtime error at the node that could not get
// the memory it needed: the heap's limit or the system's.
[[noreturn, gnu::cold, gnu::noinline]] void FailMemory(State& s, const ast::Node* at,
                                                       const std::bad_alloc& err);

// FrameGuard enters a frame (a call, a for loop, a quantifier) and leaves
// it however the frame ends; scope() is the frame's new scope.
class FrameGuard {
 public:
  // at is the node a failure to enter is reported at.
  FrameGuard(State& s, const ast::Node* at, Scope* from);
  ~FrameGuard();
  Scope* scope() const { return scope_; }

 private:
  State& s_;
  Scope* scope_;
  uint64_t closures_;
};

// Sym is the interned name of an identifier.
inline object::Symbol Sym(const ast::Ident* id) {
  if (id->Sym != ast::Ident::kNoSym) return static_cast<object::Symbol>(id->Sym);
  return object::Intern(id->Name);
}

// The parts of the evaluator.
Value EvalExpr(State& s, const ast::Expr* e, Scope* scope);
// EvalUnmeasured is EvalExpr without a profile's measurement of e itself
// (its operands are measured as usual): for a rule's expression, which the
// rule's own measurement stands for.
Value EvalUnmeasured(State& s, const ast::Expr* e, Scope* scope);

// NewHints adds the evaluation's table for c's names, each without a hint.
uint32_t* NewHints(State& s, const Compiled& c);

// Hint is the evaluation's hint for a use of a name: in the table of the
// program read last, else found (or made) by HintSlow.
uint32_t& HintSlow(State& s, const ast::Ident* id);
[[gnu::always_inline]] inline uint32_t& Hint(State& s, const ast::Ident* id) {
  if (id->Prog == s.hintProg) [[likely]] return s.hints[id->Ref];
  return HintSlow(s, id);
}

// Resolve is the value a name is bound to in scope's chain (as
// Scope::Lookup), read at the place Compile guessed for the use, else
// through the evaluation's hint for it: the depth of the scope that bound
// it when it was last read, and its slot there. Scopes nest as the
// program does, so a use finds its name at the same depth each time, and
// a nearer scope never binds a name that a farther one held when the
// nearer one was made (assignment writes to the binding it finds). Guess
// and hint are checked at each use; the hint is made again on a miss.
const Value* ResolveSlow(uint32_t& hint, object::Symbol sym, const Scope* scope);
[[gnu::always_inline]] inline const Value* Resolve(State& s, const ast::Ident* id, object::Symbol sym,
                                                   const Scope* scope) {
  if (const Value* v = scope->At(sym, id->Guess >> kSlotBits, id->Guess & kNoHint)) [[likely]] {
    assert(v == scope->Lookup(sym));
    return v;
  }
  uint32_t& hint = Hint(s, id);
  if (const Value* v = scope->At(sym, hint >> kSlotBits, hint & kNoHint)) {
    assert(v == scope->Lookup(sym));
    return v;
  }
  return ResolveSlow(hint, sym, scope);
}

// PlainBinding is the value a name is bound to when it is a plain value
// (not a rule, a module or the name undefined), else nullptr: the
// common case of reading a name, without the general path of EvalIdent.
[[gnu::always_inline]] inline const Value* PlainBinding(State& s, const ast::Ident* id, const Scope* scope) {
  if (id->Sym == ast::Ident::kNoSym) return nullptr;
  const auto sym = static_cast<object::Symbol>(id->Sym);
  if (sym == s.symUndefined) return nullptr;
  const Value* v = Resolve(s, id, sym, scope);
  return v != nullptr && !v->IsRule() && !v->IsModule() ? v : nullptr;
}

// EvalOperand is EvalExpr for an operand of an operator, reading the
// commonest operands (a bound name, a constant) in place; the operator's
// own node has checked the time limit already.
Value EvalBinary(State& s, const ast::BinaryExpr* b, Scope* scope);
[[gnu::always_inline]] inline Value EvalOperand(State& s, const ast::Expr* e, Scope* scope) {
  if (s.watchExprs) [[unlikely]] return EvalExpr(s, e, scope);
  if (e->kind == ast::NodeKind::kIdent) {
    if (const Value* v = PlainBinding(s, static_cast<const ast::Ident*>(e), scope)) return *v;
  } else if (e->kind == ast::NodeKind::kExtension &&
             static_cast<const ast::Extension*>(e)->ExtKind == kConstExpr) {
    return static_cast<const ConstExpr*>(e)->Value;
  } else if (e->kind == ast::NodeKind::kBinaryExpr) {
    CheckStack(s, e);
    return EvalBinary(s, static_cast<const ast::BinaryExpr*>(e), scope);
  }
  return EvalExpr(s, e, scope);
}
void ExecStmt(State& s, const ast::Stmt* st, Scope* scope);
void ExecBlock(State& s, std::span<ast::Stmt* const> list, Scope* scope);
Value EvalIdent(State& s, const ast::Ident* id, Scope* scope, bool module_ok);
Value EvalCall(State& s, const ast::CallExpr* c, Scope* scope);
Value EvalImport(State& s, const ImportExpr* ie, Scope* scope);
Value EvalQuant(State& s, const ast::QuantExpr* q, Scope* scope);
Value EvalRule(State& s, object::RuleObj* r, std::string_view ident);
// EvalFile evaluates a file's imports and statements in scope and returns
// the value of main, if bound.
std::optional<Value> EvalFile(State& s, const Compiled& c, Scope* scope);
Value EvalModule(State& s, const ast::ImportSpec* spec, const Module& m);

// NodeTypeName names a node's type in "unexpected AST type" messages.
std::string NodeTypeName(const ast::Node* n);

// ImportsFor returns the import table of the file scope's chain leads to.
ImportTable* ImportsFor(State& s, const Scope* scope);

// Host conversion with failures reported at pos.
Value FromHost(State& s, const sdk::HostValue& v, token::Pos pos);

// The special functions, bound to this evaluation.
Value MakePrint(State& s);
Value MakeError(State& s);

}  // namespace kelvane::eval::internal

#endif  // KELVANE_RUNTIME_EVAL_INTERNAL_STATE_H_
