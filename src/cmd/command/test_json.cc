// The JSON report of the test command.

#include "base/json_writer.h"
#include "cmd/command/test_report.h"
#include "cmd/command/test_text.h"
#include "runtime/explain/explain.h"
#include "runtime/profile/profile.h"
#include "runtime/trace/report.h"

namespace kelvane::command {
namespace {

void optionalString(json::Writer& w, const std::optional<std::string>& s) {
  if (s) {
    w.String(*s);
  } else {
    w.Null();
  }
}

void seconds(json::Writer& w, absl::Duration d) {
  w.Key("duration_seconds");
  w.Number(absl::ToDoubleSeconds(d));
}

std::string_view policyStatus(const PolicyResult& r) {
  if (r.NoCasesDir) return StatusText(PolicyStatus::kFail);
  return r.Status == PolicyStatus::kNoCases ? "NO_TESTS" : StatusText(r.Status);
}

// The members of every object are written in byte order of their keys, as
// a streaming writer needs them.
void writeCase(json::Writer& w, io::Sink& out, const CaseResult& c, const config::EvalLimits& limits,
               bool explain, std::optional<size_t> profileTop) {
  w.BeginObject();
  seconds(w, c.Duration);
  w.Key("error");
  optionalString(w, c.SetupError ? c.SetupError : c.Error);
  if (explain) {
    // What decided each rule the case failed on, by rule name; null for a
    // case that passed or could not be explained.
    w.Key("explain");
    if (c.Explanation == nullptr) {
      w.Null();
    } else {
      w.BeginObject();
      for (const auto& [rule, tree] : c.Explained) {
        w.Key(rule);
        explain::WriteJSON(*tree, w);
      }
      w.EndObject();
    }
  }
  w.Key("failures");
  w.BeginArray();
  for (const Expectation& e : c.Failed) {
    w.BeginObject();
    w.Key("expected");
    w.Bool(e.Expected);
    // got is a boolean like expected, or null when the rule's value is not
    // one (its message says what it was).
    w.Key("got");
    if (e.Got == "true" || e.Got == "false") {
      w.Bool(*e.Got == "true");
    } else {
      w.Null();
    }
    w.Key("message");
    w.String(e.Message.empty() ? "rule " + e.Rule + " has no value" : e.Message);
    w.Key("rule");
    w.String(e.Rule);
    w.EndObject();
  }
  w.EndArray();
  w.Key("path");
  w.String(StatusPath(c.Path));
  w.Key("print");
  w.String(c.Print);
  if (profileTop) {
    // Where the case's evaluation spent its time; null for a case that
    // was not evaluated.
    w.Key("profile");
    if (c.Profile != nullptr) {
      profile::WriteJSON(*c.Profile, *profileTop, w);
    } else {
      w.Null();
    }
  }
  w.Key("status");
  w.String(StatusText(c.Status));
  w.Key("trace");
  if (c.Trace == nullptr) {
    w.Null();
  } else {
    // Each case's trace gets the limits afresh.
    limits.Budget(out, false);
    c.Trace->WriteJSON(w);
    if (out.spent() != io::Sink::Spent::kNothing) {
      w.Key("trace_truncated");
      w.String(trace::CutShort(out.spent()));
    }
  }
  w.EndObject();
}

}  // namespace

Error WriteJSONReport(io::Sink& out, const std::vector<PolicyResult>& results, const Coverage* coverage,
                      const config::EvalLimits& limits, bool explain, std::optional<size_t> profileTop) {
  json::Writer w(&out);
  size_t cases = 0, passed = 0, failed = 0, errors = 0, skipped = 0, policyErrors = 0;
  absl::Duration total;
  w.BeginObject();
  w.Key("policies");
  w.BeginArray();
  for (const PolicyResult& r : results) {
    w.BeginObject();
    w.Key("cases");
    w.BeginArray();
    for (const CaseResult& c : r.Cases) {
      writeCase(w, out, c, limits, explain, profileTop);
      ++cases;
      switch (c.Status) {
        case CaseStatus::kPass: ++passed; break;
        case CaseStatus::kFail: ++failed; break;
        case CaseStatus::kError: ++errors; break;
      }
    }
    w.EndArray();
    if (coverage != nullptr && !r.Error) {
      const Coverage::Share s = coverage->Of(r.Path);
      w.Key("coverage");
      w.BeginObject();
      w.Key("boolean_expressions");
      w.Uint(s.bools);
      w.Key("boolean_expressions_evaluated");
      w.Uint(s.boolsHit);
      w.Key("rules");
      w.Uint(s.rules);
      w.Key("rules_evaluated");
      w.Uint(s.rulesHit);
      w.EndObject();
    }
    seconds(w, r.Duration);
    w.Key("error");
    optionalString(w, r.NoCasesDir ? NoCasesText(StatusPath(*r.NoCasesDir)) : r.Error);
    w.Key("path");
    w.String(StatusPath(r.Path));
    w.Key("status");
    w.String(policyStatus(r));
    w.EndObject();
    if (r.Status == PolicyStatus::kNoCases && !r.NoCasesDir) ++skipped;
    if (r.Error) ++policyErrors;
    total += r.Duration;
  }
  w.EndArray();
  w.Key("summary");
  w.BeginObject();
  w.Key("cases");
  w.Uint(cases);
  seconds(w, total);
  w.Key("errors");
  w.Uint(errors);
  w.Key("failed");
  w.Uint(failed);
  w.Key("passed");
  w.Uint(passed);
  w.Key("policies");
  w.Uint(results.size());
  w.Key("policy_errors");
  w.Uint(policyErrors);
  w.Key("skipped");
  w.Uint(skipped);
  w.EndObject();
  w.EndObject();
  return w.Finish().error();
}

}  // namespace kelvane::command
