#ifndef KELVANE_RUNTIME_EVAL_EVAL_H_
#define KELVANE_RUNTIME_EVAL_EVAL_H_

// The evaluator. Compile checks a parsed file and prepares it once;
// Eval runs one evaluation of a compiled program to a boolean verdict.

#include <map>
#include <memory>
#include <span>
#include <string>

#include "absl/time/time.h"
#include "base/error.h"
#include "lang/ast/ast.h"
#include "lang/object/heap.h"
#include "lang/object/scope.h"
#include "lang/semantic/semantic.h"
#include "lang/token/fileset.h"
#include "runtime/eval/error.h"
#include "runtime/explain/explain.h"
#include "runtime/profile/profile.h"
#include "runtime/importer/importer.h"
#include "runtime/trace/trace.h"

namespace kelvane::eval {

struct CompileOpts {
  std::shared_ptr<ast::File> File;
  const token::FileSet* FileSet = nullptr;
  std::span<const semantic::Checker> SkipCheckers;
};

// Compiled is a checked, rewritten program. It is immutable after Compile
// and may be shared by concurrent evaluations; the FileSet must outlive it.
class Compiled {
 public:
  const ast::File* file() const { return file_.get(); }
  const token::FileSet* fileSet() const { return fileSet_; }
  // programId is the number in the Prog of the program's identifiers,
  // and names the count of their Refs (each below it).
  uint32_t programId() const { return programId_; }
  uint32_t names() const { return names_; }

 private:
  friend Result<std::shared_ptr<const Compiled>> Compile(const CompileOpts& opts);
  std::shared_ptr<ast::File> file_;
  std::shared_ptr<const void> keep_;  // the nodes Compile made
  const token::FileSet* fileSet_ = nullptr;
  uint32_t programId_ = 0;
  uint32_t names_ = 0;
};

// Compile runs the semantic checks (returning their error unchanged),
// rewrites every selector chain rooted at an identifier into an import
// access node, and interns and numbers every name and guesses where each
// use will find it bound.
Result<std::shared_ptr<const Compiled>> Compile(const CompileOpts& opts);

// Module is one entry of the module table: the compiled program of a
// policy file imported by path.
struct Module {
  std::shared_ptr<const Compiled> compiled;
};

struct EvalOpts {
  std::shared_ptr<const eval::Compiled> Compiled;
  // Heap holds every value of the evaluation; Scope (the globals, usually
  // over a Universe scope) must have been made from it.
  std::shared_ptr<object::Heap> Heap;
  object::Scope* Scope = nullptr;
  importer::Importer* Importer = nullptr;                      // may be absent
  const std::map<std::string, Module, std::less<>>* Modules = nullptr;  // may be absent
  absl::Duration Timeout = absl::ZeroDuration();               // <= 0: none
  trace::Trace* Trace = nullptr;                               // may be absent
  // Explain, when present, receives what decided the result: the
  // evaluation records it as it runs, at some cost in time.
  explain::Explanation* Explain = nullptr;
  // Profile, when present, receives where the evaluation spent its time:
  // it measures every rule and expression as it runs, at some cost in time.
  profile::Profile* Profile = nullptr;
};

// Eval evaluates the program. The boolean is meaningful only without an
// error. Errors are EvalError, UndefError, NoMainError, TimeoutError or a
// plain error for a result that is not a boolean. A time limit is kept by
// one timer thread shared by every evaluation of the process; when that
// thread cannot be started, nothing is evaluated and the error is
// "cannot start a thread: %s".
Result<bool> Eval(const EvalOpts& opts);

// Universe makes a new outermost scope with true, false, null and the
// built-in functions, in heap.
object::Scope* Universe(object::Heap& heap);

}  // namespace kelvane::eval

#endif  // KELVANE_RUNTIME_EVAL_EVAL_H_
