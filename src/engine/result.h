#ifndef KELVANE_ENGINE_RESULT_H_
#define KELVANE_ENGINE_RESULT_H_

// The result of evaluating a list of policies, with its text form.

#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "engine/source.h"
#include "runtime/explain/explain.h"
#include "runtime/profile/profile.h"
#include "runtime/trace/trace.h"

namespace kelvane::engine {

struct EvalPolicyResult {
  std::shared_ptr<engine::Policy> Policy;
  bool Result = false;
  bool AllowedFailure = false;
  Error Err;
  std::shared_ptr<trace::Trace> Trace;  // absent unless tracing
  // Explanation says what decided a result that was asked to be explained;
  // absent otherwise, or when a second evaluation did not end the same way.
  std::shared_ptr<const explain::Explanation> Explanation;
  // Profile is where the evaluation spent its time, when asked for.
  std::shared_ptr<const profile::Profile> Profile;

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
