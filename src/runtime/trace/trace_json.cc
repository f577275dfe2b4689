// The JSON forms of traces, rules and value-tree nodes.

#include "base/json_writer.h"
#include "runtime/trace/trace.h"

namespace kelvane::trace {
namespace {

// Emits a node and, by recursion, its whole subtree. A leaf gets null for its children, not an
// empty array.
void writeBool(json::Writer& w, const Bool& b) {
  w.BeginObject();
  w.Key("children");
  const std::vector<Bool> children = b.Children();
  if (children.empty()) {
    w.Null();
  } else {
    w.BeginArray();
    for (const Bool& c : children) writeBool(w, c);
    w.EndArray();
  }
  w.Key("expression");
  w.String(b.String());
  w.Key("value");
  const std::optional<object::Value> v = b.Value();
  // The value goes out as text, so true becomes the JSON string "true", and a node that has no
  // value still gets a string here.
  w.String(v ? v->String() : "<no value>");
  w.EndObject();
}

void writeRule(json::Writer& w, const Rule& r) {
  w.BeginObject();
  w.Key("ident");
  w.String(r.Ident);
  w.Key("root");
  if (!r.Root) {
    w.Null();
  } else {
    writeBool(w, *r.Root);
  }
  w.Key("string");
  w.String(r.String());
  w.EndObject();
}

}  // namespace

Result<std::string> Bool::MarshalJSON() const {
  json::Writer w;
  writeBool(w, *this);
  return w.Finish();
}

Result<std::string> Rule::MarshalJSON() const {
  json::Writer w;
  writeRule(w, *this);
  return w.Finish();
}

kelvane::Result<std::string> Trace::MarshalJSON() const {
  json::Writer w;
  WriteJSON(w);
  return w.Finish();
}

// Writes into the caller's writer, so a trace can sit inside a larger document; MarshalJSON
// supplies a fresh writer for a standalone one.
void Trace::WriteJSON(json::Writer& w) const {
  w.BeginObject();
  w.Key("description");
  w.String(Desc);
  w.Key("error");
  if (Err) {
    w.String(Err.Message());
  } else {
    w.Null();
  }
  w.Key("print");
  w.String(Print);
  w.Key("result");
  w.Bool(Result);
  w.Key("rules");
  // Unset rules become null, while a set but empty map becomes {}, so a reader can tell the two
  // apart.
  if (!Rules) {
    w.Null();
  } else {
    w.BeginObject();
    for (const auto& [name, rule] : *Rules) {
      w.Key(name);
      writeRule(w, rule);
    }
    w.EndObject();
  }
  w.EndObject();
}

}  // namespace kelvane::trace
