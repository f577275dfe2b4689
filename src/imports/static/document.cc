// The document namespace: a JSON object read in place.

#include "imports/static/namespaces.h"

namespace kelvane::imports::static_ {

using sdk::HostValue;

Result<HostValue> DocumentNamespace::Get(std::string_view key) {
  std::optional<json::Node> v = node().Find(key);
  if (!v) return HostValue();
  switch (v->kind()) {
    case json::Kind::kNull: return HostValue();  // undefined when asked for; null in AsMap
    case json::Kind::kBool: return HostValue::Bool(v->AsBool());
    case json::Kind::kNumber: return HostValue::Float64(v->AsNumber());
    case json::Kind::kString: return HostValue::String(std::string(v->AsString()));
    case json::Kind::kObject:
      return HostValue::Object(std::make_shared<DocumentNamespace>(document(), *v, sorted()));
    case json::Kind::kArray: break;
  }
  // A list is a value, not walked into: a plain view, converted lazily.
  return sdk::NewJsonView(document(), *v, sorted());
}

Result<HostValue> DocumentNamespace::AsMap() {
  return sorted() ? sdk::SortedJsonToHost(node()) : sdk::JsonToHost(node());
}

}  // namespace kelvane::imports::static_
