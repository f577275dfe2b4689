// The JSON form of an explanation.

#include <string_view>
#include <vector>

#include "runtime/explain/explain.h"
#include "runtime/explain/internal/steps.h"

namespace kelvane::explain {
namespace {

std::string_view kindName(StepKind k) {
  switch (k) {
    case StepKind::kRule:
      return "rule";
    case StepKind::kExpr:
      return "expression";
    case StepKind::kQuant:
      return "quantifier";
    case StepKind::kCall:
      return "call";
    case StepKind::kWhen:
      return "when";
    case StepKind::kStatement:
      return "statement";
  }
  return "expression";
}

void stringOrNull(json::Writer& w, std::string_view s) {
  if (s.empty()) {
    w.Null();
  } else {
    w.String(s);
  }
}

void writeElement(json::Writer& w, const std::optional<Element>& e) {
  if (!e) {
    w.Null();
    return;
  }
  w.BeginObject();
  w.Key("bindings");
  w.BeginArray();
  for (const Binding& b : e->Bindings) {
    w.BeginObject();
    w.Key("name");
    w.String(b.Name);
    w.Key("value");
    w.String(b.Value);
    w.EndObject();
  }
  w.EndArray();
  w.Key("index");
  w.Uint(e->Index);
  w.Key("path");
  w.String(e->Path);
  w.EndObject();
}

// close ends the children of s, then writes its own members, which all
// come after "children" in byte order, and ends its object.
void close(json::Writer& w, const Step& s) {
  w.EndArray();
  const bool quant = s.Kind == StepKind::kQuant;
  if (quant) {
    w.Key("element");
    writeElement(w, s.Element);
  }
  w.Key("error");
  stringOrNull(w, s.Error);
  w.Key("expression");
  w.String(s.Expr);
  w.Key("kind");
  w.String(kindName(s.Kind));
  w.Key("operands");
  w.BeginArray();
  for (const Operand& o : s.Operands) {
    w.BeginObject();
    w.Key("expression");
    w.String(o.Expr);
    w.Key("note");
    stringOrNull(w, o.Note);
    w.Key("value");
    w.String(o.Value);
    w.EndObject();
  }
  w.EndArray();
  w.Key("position");
  w.String(internal::Position(s));
  if (quant) {
    w.Key("quantifier");
    w.String(s.Quantifier);
    w.Key("size");
    w.Uint(s.Size);
    w.Key("tried");
    w.Uint(s.Tried);
  }
  w.Key("value");
  if (s.Value) {
    w.String(*s.Value);
  } else {
    w.Null();
  }
  w.EndObject();
}

}  // namespace

// WriteJSON keeps the steps whose children array is open, one for each
// level: a step at level n first closes those at n and deeper. The root is
// always written; once w says to stop no more steps are begun, and the
// open ones are still closed, so that the document stays well formed.
void WriteJSON(const Tree& tree, json::Writer& w) {
  if (tree.empty()) {
    w.Null();
    return;
  }
  internal::Levels levels(tree);
  std::vector<const Step*> open;
  for (const Step& s : tree.Steps) {
    const size_t level = levels.Next(s);
    if (!open.empty() && (level == 0 || w.Stop())) break;  // 0: past the root's descendants
    while (open.size() > level) {
      close(w, *open.back());
      open.pop_back();
    }
    w.BeginObject();
    w.Key("children");
    w.BeginArray();
    open.push_back(&s);
  }
  while (!open.empty()) {
    close(w, *open.back());
    open.pop_back();
  }
}

}  // namespace kelvane::explain
