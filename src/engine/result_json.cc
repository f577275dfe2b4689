// The JSON forms of evaluation results.

#include "base/json_writer.h"
#include "engine/result.h"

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

}  // namespace kelvane::engine
