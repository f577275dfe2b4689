// Wrapping what the static namespaces hand out.

#include <vector>

#include "imports/static/namespaces.h"
#include "imports/static/struct.h"

namespace kelvane::imports::static_ {

using sdk::HostKind;
using sdk::HostValue;

namespace {

// Both types have to match: a map from string to integer is no object map, and Wrap hands it out
// as a plain value.
bool isObjectMap(const HostValue& v) {
  return v.kind() == HostKind::kMap && v.KeyType().kind() == HostKind::kString &&
         v.ValueType().kind() == HostKind::kAny;
}

}  // namespace

HostValue Wrap(const HostValue& v) {
  const HostValue* p = &v;
  while (p->kind() == HostKind::kRef) {
    p = p->RefTarget();
    if (p == nullptr || p->IsNothing()) return v;
  }
  switch (p->kind()) {
    case HostKind::kMap:
      if (isObjectMap(*p)) return HostValue::Object(std::make_shared<MapNamespace>(*p));
      return *p;
    case HostKind::kList: {
      std::vector<HostValue> elems;
      elems.reserve(p->AsList().size());
      // Elements are wrapped at once and recursively through nested lists, but a map among them
      // only becomes a namespace, whose members are wrapped when read.
      for (const HostValue& e : p->AsList()) elems.push_back(Wrap(e));
      return HostValue::List(sdk::HostType::Any(), std::move(elems));
    }
    case HostKind::kRecord: return HostValue::Object(std::make_shared<StructNamespace>(*p, v));
    case HostKind::kObject: {
      const std::shared_ptr<sdk::HostObject> o = p->AsObject();
      // Tested before JsonView, so an object that is both is served as a record. *p goes along as
      // the original, from which setUp takes the Dynamic.
      if (auto* d = dynamic_cast<Dynamic*>(o.get()))
        return HostValue::Object(std::make_shared<StructNamespace>(d->Record(), *p));
      // A view that is already a namespace, such as a DocumentNamespace, is returned as it is, so
      // wrapping twice does not build a second one.
      if (auto* view = dynamic_cast<sdk::JsonView*>(o.get());
          view != nullptr && dynamic_cast<sdk::framework::Namespace*>(o.get()) == nullptr &&
          view->node().kind() == json::Kind::kObject) {
        return HostValue::Object(
            std::make_shared<DocumentNamespace>(view->document(), view->node(), view->sorted()));
      }
      return *p;
    }
    default: return *p;
  }
}

}  // namespace kelvane::imports::static_
