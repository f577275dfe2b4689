#ifndef KELVANE_RUNTIME_TRACE_TESTING_EVALUATE_H_
#define KELVANE_RUNTIME_TRACE_TESTING_EVALUATE_H_

// Test-only: evaluate a policy with the real evaluator and keep its trace
// and file set together, so tests of the trace's text forms work on
// records the evaluator made. Link runtime_eval_testing.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "runtime/eval/testing/harness.h"
#include "runtime/trace/trace.h"

namespace kelvane::trace::testing {

struct Evaluated {
  // Policy is declared first: the trace's program needs its file set.
  std::unique_ptr<eval::testing::Policy> Policy;
  trace::Trace Trace;
  const token::FileSet& FileSet() const { return Policy->FileSet; }
};

// Evaluate parses src as "p.kelvane" and evaluates it without imports.
// The outcome (result or error) is in the trace.
inline std::unique_ptr<Evaluated> Evaluate(std::string_view src) {
  auto out = std::make_unique<Evaluated>();
  out->Policy = eval::testing::CompilePolicy(src);
  EXPECT_TRUE(out->Policy->ok()) << out->Policy->Err.Message();
  if (out->Policy->ok()) (void)eval::testing::Evaluate(*out->Policy, {.Trace = &out->Trace});
  return out;
}

}  // namespace kelvane::trace::testing

#endif  // KELVANE_RUNTIME_TRACE_TESTING_EVALUATE_H_
