#include "sdk/json_view.h"

#include <map>
#include <string_view>
#include <vector>

#include "sdk/host_map.h"

namespace kelvane::sdk {

HostValue NewJsonView(std::shared_ptr<const json::Document> doc, json::Node node, bool sorted) {
  return HostValue::Object(std::make_shared<JsonView>(std::move(doc), node, sorted));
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
        // Setting a key again replaces its value in place: b=1, a=2, b=3 ends as b=3, a=2.
        b.Set(HostValue::String(std::string(m.key)), JsonToHost(m.value));
      }
      return b.Build(HostType::Of(HostKind::kString), HostType::Any());
    }
  }
  return HostValue();
}

HostValue SortedJsonToHost(json::Node node) {
  switch (node.kind()) {
    case json::Kind::kArray: {
      std::vector<HostValue> elems;
      elems.reserve(node.size());
      for (json::Node e : node.Elements()) elems.push_back(SortedJsonToHost(e));
      return HostValue::List(HostType::Any(), std::move(elems));
    }
    case json::Kind::kObject: {
      std::map<std::string_view, json::Node> members;  // the last of repeated keys wins
      for (json::Node::Member m : node.Members()) members[m.key] = m.value;
      std::vector<HostMapEntry> entries;
      entries.reserve(members.size());
      for (const auto& [k, v] : members) entries.push_back({HostValue::String(std::string(k)), SortedJsonToHost(v)});
      return HostValue::Map(HostType::Of(HostKind::kString), HostType::Any(), std::move(entries));
    }
    default: return JsonToHost(node);
  }
}

}  // namespace kelvane::sdk
