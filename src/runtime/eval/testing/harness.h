#ifndef KELVANE_RUNTIME_EVAL_TESTING_HARNESS_H_
#define KELVANE_RUNTIME_EVAL_TESTING_HARNESS_H_

// Test-only: the set-up of an evaluation for the evaluator's tests, the
// benchmarks and the fuzzers. A policy is parsed and compiled once, with
// the modules it imports; each evaluation gets a heap of its own and a
// global scope over the universe, which the caller may fill first.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "lang/object/heap.h"
#include "lang/object/scope.h"
#include "lang/token/fileset.h"
#include "runtime/eval/eval.h"

namespace kelvane::eval::testing {

struct PolicyOpts {
  std::string_view Name = "p.kelvane";
  // Modules maps import paths to the text of policy files, each read as
  // "<path>.kelvane" and compiled without the check that main is bound.
  std::map<std::string, std::string> Modules;
  // SkipMain compiles the policy without that check too.
  bool SkipMain = false;
};

// Policy is a compiled policy, its modules, and the file set the positions
// of both refer to.
struct Policy {
  token::FileSet FileSet;  // declared first: the programs refer to it
  std::shared_ptr<const Compiled> Program;  // absent when Err is set
  std::map<std::string, Module, std::less<>> Modules;
  // Stage is what failed, "parse" or "compile", and Err its error; both
  // are empty when the policy and its modules compiled.
  std::string_view Stage;
  Error Err;

  bool ok() const { return Program != nullptr; }
};

// CompilePolicy parses and compiles text and the modules of opts.
std::unique_ptr<Policy> CompilePolicy(std::string_view text, const PolicyOpts& opts = {});

// Run is the heap and the global scope, over the universe, of one
// evaluation, made before it starts.
struct Run {
  explicit Run(size_t heap_limit = 0);  // the heap's cap, 0 for none
  std::shared_ptr<object::Heap> Heap;
  object::Scope* Globals;
};

// EvaluateIn evaluates p once in run. opts gives what else the evaluation
// takes (importer, time limit, trace, explanation, profile); its program,
// heap, global scope and modules are p's and run's. p must have compiled.
Result<bool> EvaluateIn(const Policy& p, const Run& run, EvalOpts opts = {});

struct RunOpts {
  size_t HeapLimit = 0;  // the heap's cap, 0 for none
  // Bind fills the global scope before the evaluation; an error it
  // returns is the evaluation's.
  std::function<Error(object::Heap&, object::Scope*)> Bind;
};

// Evaluate is EvaluateIn in a new run, made as run says; p's error when
// p did not compile.
Result<bool> Evaluate(const Policy& p, EvalOpts opts = {}, const RunOpts& run = {});

}  // namespace kelvane::eval::testing

#endif  // KELVANE_RUNTIME_EVAL_TESTING_HARNESS_H_
