// The developer's dump of host values and types.

#include <charconv>

#include "base/text.h"
#include "sdk/host_value.h"

namespace kelvane::sdk {
namespace {

void appendDebug(std::string& out, const HostValue& v);

// Wraps the digits in the kind name, so int8(1) and int64(1) can be told apart. For a floating n,
// to_chars writes the shortest text that reads back as the same value, which fits easily in the
// buffer.
template <class T>
void appendNumber(std::string& out, HostKind k, T n) {
  out += KindName(k);
  out += '(';
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, res.ptr);
  out += ')';
}

// Numeric kinds are dealt with first, by range, which leaves the switch with the rest. Nested
// values append to the same string.
void appendDebug(std::string& out, const HostValue& v) {
  const HostKind k = v.kind();
  if (IsSignedInt(k)) return appendNumber(out, k, v.AsInt());
  if (IsUnsignedInt(k)) return appendNumber(out, k, v.AsUint());
  // AsFloat gives a double; narrowing it again keeps the short form, so 0.1f prints as
  // float32(0.1) and not as 0.10000000149011612.
  if (k == HostKind::kFloat32) return appendNumber(out, k, static_cast<float>(v.AsFloat()));
  if (k == HostKind::kFloat64) return appendNumber(out, k, v.AsFloat());
  switch (k) {
    case HostKind::kNothing: out += "nothing"; return;
    case HostKind::kNull: out += "Null"; return;
    case HostKind::kUndefined: out += "Undefined"; return;
    case HostKind::kBool: out += v.AsBool() ? "true" : "false"; return;
    case HostKind::kString: text::AppendQuoted(out, v.AsString()); return;
    case HostKind::kList: {
      out += "list<" + v.ElemType().String() + ">[";
      // Empty for the first element only, so the separator never leads or trails.
      const char* sep = "";
      for (const HostValue& e : v.AsList()) {
        out += sep;
        appendDebug(out, e);
        sep = " ";
      }
      out += ']';
      return;
    }
    case HostKind::kMap: {
      out += "map<" + v.KeyType().String() + "," + v.ValueType().String() + ">{";
      const char* sep = "";
      for (const HostMapEntry& e : v.AsMap()) {
        out += sep;
        appendDebug(out, e.key);
        out += ": ";
        appendDebug(out, e.value);
        sep = ", ";
      }
      out += '}';
      return;
    }
    case HostKind::kRecord: {
      out += "record{";
      const char* sep = "";
      for (const HostField& f : v.AsRecord()) {
        out += sep;
        if (f.isPrivate) out += "private ";
        // A present but empty tag still shows its slash, as in "/Size: ", which tells it from a
        // field without a tag.
        if (f.tag) out += *f.tag + "/";
        out += f.name + ": ";
        appendDebug(out, f.value);
        sep = ", ";
      }
      out += '}';
      return;
    }
    case HostKind::kRef:
      out += '&';
      // A reference to nothing and a reference whose target is the nothing value both print as
      // "&nothing".
      if (v.RefTarget() == nullptr) {
        out += "nothing";
      } else {
        appendDebug(out, *v.RefTarget());
      }
      return;
    case HostKind::kObject: out += "object(" + v.AsObject()->KindName() + ")"; return;
    default: out += KindName(k); return;
  }
}

}  // namespace

std::string HostType::String() const {
  switch (kind_) {
    // Spelled out here because KindName calls this kind "interface{}".
    case HostKind::kAny: return "any";
    case HostKind::kList: return "list<" + elem().String() + ">";
    // For a map, elem is the value type: a map from string to lists of any gives
    // "map<string,list<any>>".
    case HostKind::kMap: return "map<" + key().String() + "," + elem().String() + ">";
    case HostKind::kRef: return "ref<" + elem().String() + ">";
    default: return std::string(KindName(kind_));
  }
}

std::string HostValue::DebugString() const {
  std::string out;
  appendDebug(out, *this);
  return out;
}

}  // namespace kelvane::sdk
