#ifndef KELVANE_SDK_JSON_VIEW_H_
#define KELVANE_SDK_JSON_VIEW_H_

// JsonView carries a value of a parsed JSON document as a host value
// without converting it. The static mock import hands out its data this
// way, and the conversion into the language's values reads a view lazily
// (runtime/encoding), so a policy that reads one key of a large document
// pays for that key. Code that needs plain host values converts a view
// with JsonToHost.
//
// A view is read in one of two forms. Mock data keeps the document's form:
// maps list their keys in the document's order. Global values take the
// form hosts hand them over in (sorted): maps list their keys sorted by
// bytes. In both a null member holds nothing: asked for directly it reads
// as undefined, seen in the map that holds it as null.

#include <memory>
#include <string>

#include "base/json_document.h"
#include "sdk/host_value.h"

namespace kelvane::sdk {

class JsonView : public virtual HostObject {
 public:
  JsonView(std::shared_ptr<const json::Document> doc, json::Node node, bool sorted = false)
      : doc_(std::move(doc)), node_(node), sorted_(sorted) {}

  const std::shared_ptr<const json::Document>& document() const { return doc_; }
  json::Node node() const { return node_; }
  bool sorted() const { return sorted_; }
  std::string KindName() const override { return "json"; }

 private:
  std::shared_ptr<const json::Document> doc_;
  json::Node node_;
  bool sorted_;
};

// NewJsonView is a host value holding a JsonView of node.
HostValue NewJsonView(std::shared_ptr<const json::Document> doc, json::Node node, bool sorted = false);

// JsonToHost converts a node as a reader of JSON into host values does:
// objects become maps from string to any (a repeated key keeps its last
// value, in the place of its first), arrays lists of any, numbers float64,
// strings and booleans themselves, and null nothing.
HostValue JsonToHost(json::Node node);

// SortedJsonToHost converts a node into the sorted form: as JsonToHost,
// but objects list their keys sorted by bytes (a repeated key keeps its
// last value).
HostValue SortedJsonToHost(json::Node node);

}  // namespace kelvane::sdk

#endif  // KELVANE_SDK_JSON_VIEW_H_
