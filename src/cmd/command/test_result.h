#ifndef KELVANE_CMD_COMMAND_TEST_RESULT_H_
#define KELVANE_CMD_COMMAND_TEST_RESULT_H_

// The results of the test command, between running the cases and writing
// them out: the text report, the JSON report and the JUnit file all render
// these, and nothing else.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "absl/time/time.h"
#include "lang/token/fileset.h"
#include "runtime/explain/explain.h"
#include "runtime/profile/profile.h"
#include "runtime/trace/trace.h"

namespace kelvane::command {

// Expectation is one expected rule result that the case did not meet.
struct Expectation {
  std::string Rule;
  bool Expected = true;
  // Got is the text form of the rule's value; absent when the rule has no
  // value (its evaluation failed).
  std::optional<std::string> Got;
  // Message is the report's line for it; empty for a rule without a value,
  // which fails without one.
  std::string Message;
};

enum class CaseStatus { kPass, kFail, kError };
enum class PolicyStatus { kPass, kFail, kError, kNoCases };

struct CaseResult {
  std::string Path;  // the case file as found
  CaseStatus Status = CaseStatus::kPass;
  // SetupError is the failure to read the case, decode it or parse its
  // modules; the case was then not evaluated.
  std::optional<std::string> SetupError;
  // Error is the evaluation's error.
  std::optional<std::string> Error;
  // Met tells whether every expectation was met; Failed lists those that
  // were not.
  bool Met = true;
  std::vector<Expectation> Failed;
  std::string Print;  // what the policy printed
  // Report is the rule-trace report, made when a renderer shows it: for a
  // case that did not pass, and for every case when the run is verbose.
  std::string Report;
  // Trace is kept when a renderer needs the whole trace (the JSON report).
  std::shared_ptr<const trace::Trace> Trace;
  // When the run explains, a case that did not pass has Explained: what
  // decided each rule it failed on ("main" for a case in error), by rule
  // name, pointing into Explanation; and Explain, its text. A case whose
  // outcome could not be explained has none, and a text that says so.
  std::shared_ptr<const explain::Explanation> Explanation;
  std::map<std::string, const explain::Tree*> Explained;
  std::string Explain;
  // Profile is where the evaluation spent its time, when the run profiles.
  std::shared_ptr<const profile::Profile> Profile;
  absl::Duration Duration;
};

struct PolicyResult {
  std::string Path;  // the policy file as found
  PolicyStatus Status = PolicyStatus::kPass;
  std::optional<std::string> Error;  // the policy could not be read or parsed
  // NoCasesDir is set when -strict fails a policy of status kNoCases
  // for having no test case files at all: the folder they were looked for
  // in. (A -run filter that leaves none of a policy's cases is no failure.)
  std::optional<std::string> NoCasesDir;
  std::vector<CaseResult> Cases;
  absl::Duration Duration;  // its cases' times added up
};

// StatusText is the status as the reports write it: PASS, FAIL, ERROR, or
// "?" for a policy without cases.
std::string_view StatusText(PolicyStatus s);
std::string_view StatusText(CaseStatus s);

}  // namespace kelvane::command

#endif  // KELVANE_CMD_COMMAND_TEST_RESULT_H_
