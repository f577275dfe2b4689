// json.marshal.

#include <algorithm>
#include <string>

#include "base/json_writer.h"
#include "imports/json/import.h"
#include "sdk/json_view.h"

namespace kelvane::imports::json {

using sdk::HostKind;
using sdk::HostValue;

namespace {

// keyText is the member name of a map key, or nothing for keys JSON
// objects cannot have.
std::optional<std::string> keyText(const HostValue& k) {
  if (k.kind() == HostKind::kString) return k.AsString();
  // Signed and unsigned keys are read separately so that large unsigned values keep their decimal
  // text.
  if (sdk::IsSignedInt(k.kind())) return std::to_string(k.AsInt());
  if (sdk::IsUnsignedInt(k.kind())) return std::to_string(k.AsUint());
  return std::nullopt;
}

// Writes v recursively into w. Errors are kept in the writer, not returned, so the caller learns
// of them from Finish().
void write(::kelvane::json::Writer& w, const HostValue& v) {
  // A failure doesn't unwind the recursion: enclosing loops run on, and this check makes their
  // remaining values return at once.
  if (w.failed()) return;
  const HostKind k = v.kind();
  // Numeric kinds come in several widths, so they are matched by family before the switch.
  if (sdk::IsSignedInt(k)) return w.Int(v.AsInt());
  if (sdk::IsUnsignedInt(k)) return w.Uint(v.AsUint());
  if (sdk::IsFloat(k)) return w.Number(v.AsFloat());
  switch (k) {
    case HostKind::kNothing:
    case HostKind::kNull: return w.Null();
    case HostKind::kBool: return w.Bool(v.AsBool());
    case HostKind::kString: return w.String(v.AsString());
    // A reference is written as its target, with no sign in the output that it was one; a null
    // target gives null.
    case HostKind::kRef: return v.RefTarget() == nullptr ? w.Null() : write(w, *v.RefTarget());
    case HostKind::kList:
      w.BeginArray();
      for (const HostValue& e : v.AsList()) write(w, e);
      return w.EndArray();
    case HostKind::kMap: {
      const HostKind kk = v.KeyType().kind();
      // An empty map has no keys to object to, whatever their type.
      if (!v.AsMap().empty() && kk != HostKind::kString && !sdk::IsSignedInt(kk) && !sdk::IsUnsignedInt(kk)) {
        // Rejects the map by its declared key type before any member is written, and names the
        // whole type, such as map<float64,any>.
        return w.Fail(
            ::kelvane::json::UnsupportedType(sdk::HostType::MapOf(v.KeyType(), v.ValueType()).String()));
      }
      w.BeginObject();
      for (const sdk::HostMapEntry& e : v.AsMap()) {
        std::optional<std::string> key = keyText(e.key);
        // Checks the actual key too, so that the optional is never read while empty.
        if (!key)
          return w.Fail(
              ::kelvane::json::UnsupportedType(sdk::HostType::MapOf(v.KeyType(), v.ValueType()).String()));
        w.Key(*key);
        write(w, e.value);
      }
      return w.EndObject();
    }
    case HostKind::kRecord:
      w.BeginObject();
      for (const sdk::HostField& f : v.AsRecord()) {
        // Private fields are left out, and so are fields whose tag is present but empty. An absent
        // tag is different: the field is then written under its own name.
        if (f.isPrivate || (f.tag && f.tag->empty())) continue;
        w.Key(f.tag ? *f.tag : f.name);
        write(w, f.value);
      }
      return w.EndObject();
    case HostKind::kObject:
      // A JSON view is the one object kind with a JSON form: its node is converted to a host value
      // and written like any other. Other objects fail with their kind name.
      if (const auto* view = dynamic_cast<const sdk::JsonView*>(v.AsObject().get())) {
        return write(w, sdk::JsonToHost(view->node()));
      }
      return w.Fail(::kelvane::json::UnsupportedType(v.AsObject()->KindName()));
    default: return w.Fail(::kelvane::json::UnsupportedType(sdk::KindName(k)));
  }
}

}  // namespace

Result<std::string> Marshal(const HostValue& v) {
  ::kelvane::json::Writer w;
  // Any failure recorded during the walk comes back through the Result of Finish().
  write(w, v);
  return w.Finish();
}

}  // namespace kelvane::imports::json
