/*
 * Turns a host value into plain data by recursion: references are followed to their target, an
 * object offering Map gives way to its map, and lists and maps are rebuilt with normalised entries
 * because their payloads are immutable. An error at any depth ends the whole walk and is returned
 * unchanged.
 */
#include "sdk/framework/reflect.h"

#include <vector>

#include "sdk/framework/import.h"
#include "sdk/json_view.h"

namespace kelvane::sdk::framework {

Result<HostValue> Normalize(const HostValue& in) {
  const HostValue* v = &in;
  while (v->kind() == HostKind::kRef) {
    v = v->RefTarget();
    if (v == nullptr) return HostValue();
  }
  if (v->IsNothing()) return HostValue();
  // Declared outside the block below because v points at it during the switch.
  HostValue expanded;
  if (v->kind() == HostKind::kObject) {
    const std::shared_ptr<HostObject> o = v->AsObject();
    auto* m = dynamic_cast<Map*>(o.get());
    if (m == nullptr || dynamic_cast<const JsonView*>(o.get()) != nullptr) return *v;
    Result<HostValue> r = m->AsMap();
    if (!r.ok()) return r.error();
    expanded = std::move(r).value();
    v = &expanded;
  }
  switch (v->kind()) {
    case HostKind::kList: {
      std::vector<HostValue> elems;
      elems.reserve(v->AsList().size());
      for (const HostValue& e : v->AsList()) {
        Result<HostValue> n = Normalize(e);
        if (!n.ok()) return n.error();
        elems.push_back(std::move(n).value());
      }
      return HostValue::List(v->ElemType(), std::move(elems));
    }
    case HostKind::kMap: {
      std::vector<HostMapEntry> entries;
      entries.reserve(v->AsMap().size());
      for (const HostMapEntry& e : v->AsMap()) {
        Result<HostValue> n = Normalize(e.value);
        if (!n.ok()) return n.error();
        // Only the value is normalised; the key is copied as it stands, so entries stay distinct
        // and in order.
        entries.push_back({e.key, std::move(n).value()});
      }
      return HostValue::Map(v->KeyType(), v->ValueType(), std::move(entries));
    }
    default:
      // A reference to anything else stays a reference.
      return in;
  }
}

}  // namespace kelvane::sdk::framework
