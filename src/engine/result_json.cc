// The JSON forms of evaluation results.

#include "base/json_writer.h"
#include "engine/result.h"
#include "runtime/trace/report.h"

namespace kelvane::engine {
namespace {

// Writes the message of a set error and null for an unset one, so the "error" key is present
// either way.
void writeError(json::Writer& w, const Error& err) {
  if (err) {
    w.String(err.Message());
  } else {
    w.Null();
  }
}

// Keys are written by hand in ascending order, and a new one should keep to that. r.Policy must be
// non-null, because its name is read through it; a null Trace is fine and gives null.
void writePolicy(json::Writer& w, const EvalPolicyResult& r) {
  w.BeginObject();
  w.Key("allowed_failure");
  w.Bool(r.AllowedFailure);
  w.Key("error");
  writeError(w, r.Err);
  w.Key("policy");
  w.String(r.Policy->Name());
  w.Key("result");
  w.Bool(r.Result);
  w.Key("trace");
  if (r.Trace) {
    r.Trace->WriteJSON(w);
  } else {
    w.Null();
  }
  w.EndObject();
}

}  // namespace

kelvane::Result<std::string> EvalPolicyResult::MarshalJSON() const {
  json::Writer w;
  // EvalResult uses the same helper for its array elements, so a policy result has one form
  // whether alone or nested.
  writePolicy(w, *this);
  return w.Finish();
}

kelvane::Result<std::string> EvalResult::MarshalJSON() const {
  json::Writer w;
  w.BeginObject();
  w.Key("can_override");
  w.Bool(CanOverride);
  w.Key("error");
  writeError(w, Err);
  w.Key("policies");
  w.BeginArray();
  for (const EvalPolicyResult& p : Policies) writePolicy(w, p);
  w.EndArray();
  w.Key("result");
  w.Bool(Result);
  w.EndObject();
  return w.Finish();
}

Error WriteOutcomeJSON(io::Sink& out, const trace::Trace& tr, const OutcomeJSON& opts) {
  json::Writer w(&out);
  w.BeginObject();
  w.Key("error");
  writeError(w, tr.Err);
  if (opts.Explain) {
    w.Key("explain");
    if (tr.Explanation != nullptr) {
      explain::WriteJSON(tr.Explanation->Main, w);
    } else {
      w.Null();  // a pass, or an outcome that cannot be explained
    }
  }
  w.Key("print");
  w.String(tr.Print);
  if (opts.ProfileTop) {
    w.Key("profile");
    if (tr.Profile != nullptr) {
      profile::WriteJSON(*tr.Profile, *opts.ProfileTop, w);
    } else {
      w.Null();
    }
  }
  w.Key("result");
  w.Bool(tr.Result);
  w.Key("status");
  w.String(opts.Status);
  w.Key("trace");
  tr.WriteJSON(w);
  if (out.spent() != io::Sink::Spent::kNothing) {
    w.Key("truncated");
    w.String(trace::CutShort(out.spent()));
  }
  w.EndObject();
  return w.Finish().error();
}

}  // namespace kelvane::engine
