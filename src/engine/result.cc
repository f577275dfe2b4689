/*
 * Renders evaluation outcomes as text for people. EvalResult writes the overall verdict with an
 * explanation chosen by the type of its error, then appends the section that EvalPolicyResult
 * produces for each policy.
 */
#include "engine/result.h"

#include "runtime/eval/error.h"
#include "runtime/trace/report.h"

namespace kelvane::engine {

// Description, error and print output appear when there is something to show; without a trace the
// text ends after the error.
std::string EvalPolicyResult::String() const {
  std::string out = std::string("Result: ") + (Result ? "true" : "false") +
                    (AllowedFailure ? " (allowed failure based on level)" : "") + "\n\n";
  if (std::string doc = Policy->Doc(); !doc.empty()) out += "Description: " + doc + "\n\n";
  if (Err) out += "Error message: " + Err.Message() + "\n\n";
  if (!Trace) return out;
  if (!Trace->Print.empty()) out += "Print messages:\n\n" + Trace->Print + "\n";
  // Rules is optional: the report gets a pointer into the trace, or null when no rules were
  // recorded.
  out += trace::RuleReport{Policy->FileSet().get(), "", Trace->Rules ? &*Trace->Rules : nullptr, std::nullopt}
             .String();
  return out;
}

std::string EvalResult::String() const {
  std::string out = std::string("Kelvane Result: ") + (Result ? "true" : "false") + "\n\n";
  if (Result) {
    out += "This result means that Kelvane policies returned true and the protected\n"
           "behavior is allowed by Kelvane policies.";
  } else if (Err.As<eval::UndefError>() != nullptr) {
    out += "Kelvane evaluated to false because one or more policies below resulted\n"
           "in an \"undefined\" value being the result of the main rule. This is typically\n"
           "indicative of a logical bug within a policy. Please see the details of the\n"
           "policies executed below to find the result with the undefined value.";
  } else if (Err.As<eval::EvalError>() != nullptr) {
    out += "Kelvane evaluated to false because of a runtime error. This error message\n"
           "will be shown below. Please see the details of the policies executed below\n"
           "to find the exact policy that experienced the runtime error.";
  } else {
    out += "Kelvane evaluated to false because one or more Kelvane policies evaluated\n"
           "to false. This false was not due to an undefined value or runtime error.";
  }
  out += "\n\n";
  if (Err) out += "Error message: " + Err.Message() + "\n\n";
  // Empty, for example, when converting the data failed before the first policy ran.
  if (Policies.empty()) return out;
  // Counts the policies that ran: if the first of three fails and stops the evaluation, this says
  // 1.
  out += std::to_string(Policies.size()) + " policies evaluated.\n\n";
  int n = 0;
  // Failed policies are printed before passed ones, and the numbers follow the printed order: if A
  // passes and B fails, B is Policy 1 and A is Policy 2.
  for (bool pass : {false, true}) {
    for (const EvalPolicyResult& r : Policies) {
      if (r.Result != pass) continue;
      out += "## Policy " + std::to_string(++n) + ": " + r.Policy->Name() + " (" +
             r.Policy->Level() + ")\n\n" + r.String();
    }
  }
  return out;
}

}  // namespace kelvane::engine
