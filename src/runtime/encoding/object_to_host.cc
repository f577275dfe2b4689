#include "runtime/encoding/object_to_host.h"

#include <string>

#include "absl/container/flat_hash_set.h"

#include "base/text.h"
#include "lang/object/map.h"
#include "lang/object/objects.h"
#include "sdk/encoding/messages.h"
#include "sdk/host_map.h"

namespace kelvane::encoding {
namespace {

namespace msg = sdk::encoding::messages;
using object::Type;
using object::Value;
using sdk::HostKind;
using sdk::HostType;
using sdk::HostValue;

// elemType is the host type shared by values of these types: bool, int64,
// float64 or string when they are all of that one kind, else any.
template <class Get>
HostType elemType(size_t n, Get typeAt) {
  if (n == 0) return HostType::Any();
  const Type first = typeAt(0);
  for (size_t i = 1; i < n; ++i) {
    if (typeAt(i) != first) return HostType::Any();
  }
  switch (first) {
    case Type::kBool: return HostType::Of(HostKind::kBool);
    case Type::kInt: return HostType::Of(HostKind::kInt64);
    case Type::kFloat: return HostType::Of(HostKind::kFloat64);
    case Type::kString: return HostType::Of(HostKind::kString);
    default: return HostType::Any();
  }
}

// A Converter turns one value into a host value. Host values are trees, so
// a list or map that contains itself cannot be converted: it fails where
// the cycle closes, naming the value there as [...] or {...}. Nesting
// deeper than kMaxDepth fails too, before the machine stack could run out.
class Converter {
 public:
  Result<HostValue> Convert(Value v) {
    switch (v.type()) {
      case Type::kNull: return HostValue::Nothing();
      case Type::kBool: return HostValue::Bool(v.IsTrue());
      case Type::kInt: return HostValue::Int64(v.AsInt());
      case Type::kFloat: return HostValue::Float64(v.AsFloat());
      case Type::kString: return HostValue::String(std::string(v.As<object::StringObj>().value));
      case Type::kList:
      case Type::kMap: break;
      default: return msg::CannotConvertToAny(v.String());
    }
    if (depth_ == kMaxDepth) return msg::NestedTooDeeply();
    if (!active_.insert(v.heap()).second) {
      return msg::CannotConvertToAny(v.IsList() ? "[...]" : "{...}");
    }
    ++depth_;
    Result<HostValue> r = v.IsList() ? list(v.As<object::ListObj>()) : map(v.As<object::MapObj>());
    --depth_;
    active_.erase(v.heap());
    return r;
  }

 private:
  static constexpr int kMaxDepth = 1000;

  Result<HostValue> list(const object::ListObj& list) {
    const auto& elts = list.elts();
    std::vector<HostValue> elems;
    elems.reserve(elts.size());
    for (size_t i = 0; i < elts.size(); ++i) {
      Result<HostValue> e = Convert(elts[i]);
      if (!e.ok()) return msg::ElementError(i, e.error());
      elems.push_back(std::move(e).value());
    }
    return HostValue::List(elemType(elts.size(), [&](size_t i) { return elts[i].type(); }),
                           std::move(elems));
  }

  Result<HostValue> map(const object::MapObj& map) {
    const auto entries = map.entries();
    sdk::HostMapBuilder b(entries.size());
    for (const object::MapEntry& e : entries) {
      const Type kt = e.key.type();
      if (kt == Type::kNull || kt == Type::kList || kt == Type::kMap) {
        return msg::KeyError(text::Abbreviate(e.key.String()), msg::NotAMapKey(object::TypeString(kt)));
      }
      Result<HostValue> key = Convert(e.key);
      if (!key.ok()) return msg::KeyError(text::Abbreviate(e.key.String()), key.error());
      Result<HostValue> value = Convert(e.value);
      if (!value.ok()) return msg::ValueError(text::Abbreviate(e.key.String()), value.error());
      b.Set(std::move(key).value(), std::move(value).value());
    }
    return b.Build(elemType(entries.size(), [&](size_t i) { return entries[i].key.type(); }),
                   elemType(entries.size(), [&](size_t i) { return entries[i].value.type(); }));
  }

  absl::flat_hash_set<const object::HeapObject*> active_;  // lists and maps being converted
  int depth_ = 0;
};

}  // namespace

Result<HostValue> ObjectToHost(Value v) { return Converter().Convert(v); }

HostValue WrapObject(Value v) {
  switch (v.type()) {
    case Type::kNull: return HostValue::Null();
    case Type::kBool: return HostValue::Bool(v.IsTrue());
    case Type::kInt: return HostValue::Int64(v.AsInt());
    case Type::kFloat: return HostValue::Float64(v.AsFloat());
    default: return HostValue::LangObject(v.heap());
  }
}

}  // namespace kelvane::encoding
