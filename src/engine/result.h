#ifndef KELVANE_ENGINE_RESULT_H_
#define KELVANE_ENGINE_RESULT_H_

// The result of evaluating a list of policies, with its text form.

#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "engine/source.h"
#include "runtime/trace/trace.h"

namespace kelvane::engine {

// RuleReport renders a trace's rules as the rule-trace report, without
// colours. The report belongs to the command-line layer, which installs it
// at start-up; without it the text form leaves the rules out.
extern std::string (*RuleReport)(const token::FileSet* fset, const trace::Trace& trace);

struct EvalPolicyResult {
  std::shared_ptr<engine::Policy> Policy;
  bool Result = false;
  bool AllowedFailure = false;
  Error Err;
  std::shared_ptr<trace::Trace> Trace;  // absent unless tracing

  std::string String() const;
  kelvane::Result<std::string> MarshalJSON() const;
};

struct EvalResult {
  bool Result = true;
  Error Err;
  bool CanOverride = false;
  std::vector<EvalPolicyResult> Policies;

  std::string String() const;
  kelvane::Result<std::string> MarshalJSON() const;
};

}  // namespace kelvane::engine

#endif  // KELVANE_ENGINE_RESULT_H_
