#include "sdk/encoding/host_to_value.h"

#include "sdk/encoding/messages.h"

namespace kelvane::sdk::encoding {

namespace msg = messages;

Result<Value> HostToValue(const HostValue& v) {
  const HostKind k = v.kind();
  if (IsSignedInt(k)) return Value::Int(v.AsInt());
  // The cast keeps the 64 bits as they are: 2^64 - 1 becomes -1.
  if (IsUnsignedInt(k)) return Value::Int(static_cast<int64_t>(v.AsUint()));
  if (IsFloat(k)) return Value::Float(v.AsFloat());
  switch (k) {
    case HostKind::kNothing:
    case HostKind::kNull:
      return Value::Null();
    case HostKind::kUndefined:
      return Value::Undefined();
    case HostKind::kBool:
      return Value::Bool(v.AsBool());
    case HostKind::kString:
      return Value::String(v.AsString());
    case HostKind::kList: {
      std::vector<Value> elems;
      elems.reserve(v.AsList().size());
      for (const HostValue& e : v.AsList()) {
        Result<Value> r = HostToValue(e);
        if (!r.ok()) return r.error();
        elems.push_back(std::move(r).value());
      }
      return Value::MakeList(std::move(elems));
    }
    case HostKind::kMap: {
      std::vector<KV> elems;
      elems.reserve(v.AsMap().size());
      for (const HostMapEntry& e : v.AsMap()) {
        // The key is encoded before its value, so if both would fail, the key's error is returned.
        Result<Value> key = HostToValue(e.key);
        if (!key.ok()) return key.error();
        Result<Value> value = HostToValue(e.value);
        if (!value.ok()) return value.error();
        elems.push_back({std::move(key).value(), std::move(value).value()});
      }
      return Value::MakeMap(std::move(elems));
    }
    case HostKind::kRecord: {
      std::vector<KV> elems;
      for (const HostField& f : v.AsRecord()) {
        // A tag that is present but empty drops the field, while an absent tag falls back to the
        // field name below.
        if (f.isPrivate || (f.tag && f.tag->empty())) continue;
        Result<Value> value = HostToValue(f.value);
        if (!value.ok()) return value.error();
        elems.push_back({Value::String(f.tag ? *f.tag : f.name), std::move(value).value()});
      }
      return Value::MakeMap(std::move(elems));
    }
    case HostKind::kRef:
      if (v.RefTarget() == nullptr) return Value::Null();
      // Recursion follows a chain of references down to the value at its end.
      return HostToValue(*v.RefTarget());
    case HostKind::kFunc:
      return msg::CannotConvertFunc();
    case HostKind::kObject:
      return msg::CannotConvertType(v.AsObject()->KindName());
    default:
      return msg::CannotConvertType(KindName(k));
  }
}

}  // namespace kelvane::sdk::encoding
