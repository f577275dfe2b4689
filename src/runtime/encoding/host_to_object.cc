#include "runtime/encoding/host_to_object.h"

#include "runtime/encoding/json_to_object.h"
#include "sdk/encoding/messages.h"
#include "sdk/json_view.h"

namespace kelvane::encoding {

namespace msg = sdk::encoding::messages;
using object::Value;
using sdk::HostKind;
using sdk::HostValue;

Result<Value> HostToObject(object::Heap& heap, const HostValue& v) {
  const HostKind k = v.kind();
  if (sdk::IsSignedInt(k)) return Value::Int(v.AsInt());
  if (sdk::IsUnsignedInt(k)) return Value::Int(static_cast<int64_t>(v.AsUint()));
  if (sdk::IsFloat(k)) return Value::Float(v.AsFloat());
  switch (k) {
    case HostKind::kNothing:
    case HostKind::kNull:
      return Value::Null();
    case HostKind::kUndefined:
      return heap.Undefined();
    case HostKind::kLangObject:
      return Value::Ref(v.AsLangObject());
    case HostKind::kBool:
      return Value::Bool(v.AsBool());
    case HostKind::kString:
      return heap.String(v.AsString());
    case HostKind::kList: {
      object::ListObj* list = heap.NewList(v.AsList().size());
      for (const HostValue& e : v.AsList()) {
        Result<Value> r = HostToObject(heap, e);
        if (!r.ok()) return r.error();
        list->elts().push_back(*r);
      }
      return Value::Ref(list);
    }
    case HostKind::kMap: {
      object::MapObj* map = heap.NewMap(v.AsMap().size());
      for (const sdk::HostMapEntry& e : v.AsMap()) {
        Result<Value> key = HostToObject(heap, e.key);
        if (!key.ok()) return key.error();
        Result<Value> value = HostToObject(heap, e.value);
        if (!value.ok()) return value.error();
        // Host keys that differ may make the same key (an int8 1 and an
        // int64 1): the later entry wins, as keys must stay unique.
        map->Set(*key, *value);
      }
      return Value::Ref(map);
    }
    case HostKind::kRecord: {
      object::MapObj* map = heap.NewMap(v.AsRecord().size());
      for (const sdk::HostField& f : v.AsRecord()) {
        if (f.isPrivate || (f.tag && f.tag->empty())) continue;
        Result<Value> value = HostToObject(heap, f.value);
        if (!value.ok()) return value.error();
        map->Set(heap.String(f.tag ? *f.tag : f.name), *value);
      }
      return Value::Ref(map);
    }
    case HostKind::kRef:
      if (v.RefTarget() == nullptr) return Value::Null();
      return HostToObject(heap, *v.RefTarget());
    case HostKind::kFunc:
      return msg::CannotConvertFunc();
    case HostKind::kObject: {
      const std::shared_ptr<sdk::HostObject> o = v.AsObject();
      if (const auto* view = dynamic_cast<const sdk::JsonView*>(o.get())) {
        return JsonToObject(heap, view->document(), view->node(), view->sorted());
      }
      return msg::CannotConvertType(o->KindName());
    }
    default:
      return msg::CannotConvertType(sdk::KindName(k));
  }
}

}  // namespace kelvane::encoding
