// The JSON forms of traces, rules and value-tree nodes.

#include "base/json_writer.h"
#include "runtime/trace/internal/walk.h"
#include "runtime/trace/trace.h"

namespace kelvane::trace {
namespace {

// StringPieces writes text into the JSON string that w has begun.
class StringPieces final : public io::Sink {
 public:
  explicit StringPieces(json::Writer& w) : w_(w) {}
  bool Stop() override { return w_.Stop(); }

 private:
  Error write(std::string_view data) override {
    w_.StringPiece(data);
    return Error();
  }
  json::Writer& w_;
};

// isShort tells whether an expression's source is short enough to print
// after the writing was cut short.
bool isShort(const ast::Expr* e) {
  constexpr token::Pos kShort = 200;
  return e == nullptr || e->End() - e->Pos() <= kShort;
}

void writeBool(json::Writer& w, const Bool& top) {
  // The members in byte order: "children" before the node's own. A node
  // closed after the writing was cut short shows a long expression as
  // "...": the open nodes of a long chain hold the whole chain each, and
  // printing them would take the time the cut saves.
  auto own = [&w](const Bool& b, bool cut) {
    w.Key("expression");
    w.String(cut && !isShort(b.Expr()) ? std::string("...") : b.String());
    w.Key("value");
    const std::optional<object::Value> v = b.Value();
    w.String(v ? v->String() : "<no value>");
    w.EndObject();
  };
  internal::Walk(
      top,
      [&](const Bool&, const std::vector<Bool>& children, size_t) {
        w.BeginObject();
        w.Key("children");
        if (children.empty()) {
          w.Null();
        } else {
          w.BeginArray();
        }
      },
      [&](const Bool& b, const std::vector<Bool>& children, size_t, bool cut) {
        if (!children.empty()) w.EndArray();
        own(b, cut);
      },
      [&] { return w.Stop(); });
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
  w.BeginString();
  StringPieces pieces(w);
  r.Write(pieces);
  w.EndString();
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
  if (!Rules) {
    w.Null();
  } else {
    w.BeginObject();
    for (const auto& [name, rule] : *Rules) {
      if (w.Stop()) break;  // cut short: the rules not yet written are left out
      w.Key(name);
      writeRule(w, rule);
    }
    w.EndObject();
  }
  w.EndObject();
}

}  // namespace kelvane::trace
