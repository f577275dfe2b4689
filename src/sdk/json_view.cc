#include "sdk/json_view.h"

#include <vector>

#include "sdk/host_map.h"

namespace kelvane::sdk {

HostValue NewJsonView(std::shared_ptr<const json::Document> doc, json::Node node) {
  return HostValue::Object(std::make_shared<JsonView>(std::move(doc), node));
}

HostValue JsonToHost(json::Node node) {
  switch (node.kind()) {
    case json::Kind::kNull: return HostValue();
    case json::Kind::kBool: return HostValue::Bool(node.AsBool());
    case json::Kind::kNumber: return HostValue::Float64(node.AsNumber());
    case json::Kind::kString: return HostValue::String(std::string(node.AsString()));
    case json::Kind::kArray: {
      std::vector<HostValue> elems;
      elems.reserve(node.size());
      for (json::Node e : node.Elements()) elems.push_back(JsonToHost(e));
      return HostValue::List(HostType::Any(), std::move(elems));
    }
    case json::Kind::kObject: {
      HostMapBuilder b(node.size());
      for (json::Node::Member m : node.Members()) {
        b.Set(HostValue::String(std::string(m.key)), JsonToHost(m.value));
      }
      return b.Build(HostType::Of(HostKind::kString), HostType::Any());
    }
  }
  return HostValue();
}

}  // namespace kelvane::sdk
