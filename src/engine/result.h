#ifndef KELVANE_ENGINE_RESULT_H_
#define KELVANE_ENGINE_RESULT_H_

// The result of evaluating a list of policies, with its text form.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/sink.h"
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

// OutcomeJSON says what WriteOutcomeJSON writes beside the trace.
struct OutcomeJSON {
  // Status is the outcome in a word, as the command's exit code tells it.
  std::string_view Status;
  // Explain adds "explain": what decided the result, or null.
  bool Explain = false;
  // ProfileTop adds "profile": the rows of the profile that took longest,
  // this many (0 for all), or null when the evaluation never started.
  std::optional<size_t> ProfileTop;
};

// WriteOutcomeJSON streams one evaluation's outcome to out as a JSON
// document, keys in byte order:
//
//   {"error": null or the error's message,
//    "explain": only with Explain: the explanation's tree, or null,
//    "print": the policy's print output,
//    "profile": only with ProfileTop: the profile's rows, or null,
//    "result": the policy's result, false after an error,
//    "status": Status,
//    "trace": the trace's JSON form,
//    "truncated": only when out ran out of budget while the trace was
//                 written: why it stops early}
Error WriteOutcomeJSON(io::Sink& out, const trace::Trace& tr, const OutcomeJSON& opts);

}  // namespace kelvane::engine

#endif  // KELVANE_ENGINE_RESULT_H_
