#ifndef KELVANE_RUNTIME_TRACE_TESTING_EVALUATE_H_
#define KELVANE_RUNTIME_TRACE_TESTING_EVALUATE_H_

// Test-only: evaluate a policy with the real evaluator and keep its trace
// and file set together, so tests of the trace's text forms work on
// records the evaluator made. Link runtime_eval and lang_parser.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "lang/parser/parser.h"
#include "runtime/eval/eval.h"
#include "runtime/trace/trace.h"

namespace kelvane::trace::testing {

struct Evaluated {
  token::FileSet FileSet;  // declared first: the trace's program needs it
  trace::Trace Trace;
};

// Evaluate parses src as "p.kelvane" and evaluates it without imports.
// The outcome (result or error) is in the trace.
inline std::unique_ptr<Evaluated> Evaluate(std::string_view src) {
  auto out = std::make_unique<Evaluated>();
  auto parsed = parser::ParseFile(out->FileSet, "p.kelvane", src);
  EXPECT_FALSE(parsed.err) << parsed.err.Message();
  if (parsed.err) return out;
  auto compiled = eval::Compile({parsed.file, &out->FileSet, {}});
  EXPECT_TRUE(compiled.ok()) << compiled.error().Message();
  if (!compiled.ok()) return out;
  auto heap = std::make_shared<object::Heap>();
  object::Scope* globals = heap->NewScope(eval::Universe(*heap));
  eval::EvalOpts opts;
  opts.Compiled = *compiled;
  opts.Heap = heap;
  opts.Scope = globals;
  opts.Trace = &out->Trace;
  (void)eval::Eval(opts);
  return out;
}

}  // namespace kelvane::trace::testing

#endif  // KELVANE_RUNTIME_TRACE_TESTING_EVALUATE_H_
