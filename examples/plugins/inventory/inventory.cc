// kelvane-inventory is an import plugin that answers policies from the
// platform team's host inventory, a JSON file named in the import's
// configuration:
//
//   "imports": {"inventory": {"path": "kelvane-inventory",
//                             "config": {"file": "inventory.json"}}}
//
// A relative file name is taken from the directory kelvane runs in. The
// file holds two objects, hosts by name and owners by name:
//
//   {"hosts": {"web-1": {"owner": "storefront", "os": "debian-12", ...}},
//    "owners": {"storefront": {"oncall": true, ...}}}
//
// The import answers:
//
//   inventory.hosts              the host names, in the file's order
//   inventory.owners             the owner names, in the file's order
//   inventory.host(name)         the host's record with its "name", or
//                                undefined for a host the file lacks
//   inventory.owner(name)        the owner's record with its "name", or
//                                undefined
//   inventory.hosts_of(owner)    the names of the owner's hosts
//
// Whole numbers of the file are integers, other numbers floats.

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_document.h"
#include "sdk/framework/func.h"
#include "sdk/framework/import.h"
#include "sdk/host_value.h"
#include "sdk/serve/log.h"
#include "sdk/serve/serve.h"

namespace {

using kelvane::Error;
using kelvane::Result;
using kelvane::sdk::HostKind;
using kelvane::sdk::HostMapEntry;
using kelvane::sdk::HostType;
using kelvane::sdk::HostValue;
namespace framework = kelvane::sdk::framework;
namespace json = kelvane::json;
namespace serve = kelvane::sdk::serve;

HostValue stringList(std::vector<HostValue> names) {
  return HostValue::List(HostType::Of(HostKind::kString), std::move(names));
}

// toHost converts a value of the file. JSON nulls stay nulls.
HostValue toHost(json::Node n) {
  switch (n.kind()) {
    case json::Kind::kNull: return HostValue::Null();
    case json::Kind::kBool: return HostValue::Bool(n.AsBool());
    case json::Kind::kNumber: {
      const double d = n.AsNumber();
      if (std::trunc(d) == d && std::abs(d) < 9e15) return HostValue::Int64(static_cast<int64_t>(d));
      return HostValue::Float64(d);
    }
    case json::Kind::kString: return HostValue::String(std::string(n.AsString()));
    case json::Kind::kArray: {
      std::vector<HostValue> elems;
      for (json::Node e : n.Elements()) elems.push_back(toHost(e));
      return HostValue::List(HostType::Any(), std::move(elems));
    }
    case json::Kind::kObject: {
      std::vector<HostMapEntry> entries;
      for (const json::Node::Member& m : n.Members()) {
        entries.push_back({HostValue::String(std::string(m.key)), toHost(m.value)});
      }
      return HostValue::Map(HostType::Of(HostKind::kString), HostType::Any(), std::move(entries));
    }
  }
  return HostValue();
}

// Record is one host or owner: its name and its fields as the file has
// them.
struct Record {
  std::string name;
  json::Node fields;
};

// Inventory is the file, read once by Configure. Afterwards it is only
// read, so evaluations may ask it at the same time.
class Inventory final : public framework::Root, public framework::Call {
 public:
  Error Configure(const HostValue& config) override {
    std::string file;
    for (const HostMapEntry& e : config.AsMap()) {
      if (e.key.AsString() == "file" && e.value.kind() == HostKind::kString) file = e.value.AsString();
    }
    if (file.empty()) return Error::New("the configuration needs \"file\", the inventory to read");
    Result<std::shared_ptr<const json::Document>> doc = json::Document::ReadFile(file);
    if (!doc.ok()) return Error::New("reading the inventory: " + doc.error().Message());
    doc_ = *doc;
    if (Error err = index(doc_->Root(), "hosts", hosts_)) return err;
    if (Error err = index(doc_->Root(), "owners", owners_)) return err;
    serve::Log("info", "loaded inventory",
               {{"file", file}, {"hosts", std::to_string(hosts_.size())}, {"owners", std::to_string(owners_.size())}});
    return Error();
  }

  Result<HostValue> Get(std::string_view key) override {
    if (key == "hosts") return names(hosts_);
    if (key == "owners") return names(owners_);
    return HostValue();
  }

  HostValue Func(std::string_view key) override {
    // The functions capture this: the framework calls them within the Get
    // that asked for them, while it holds the root.
    if (key == "host") {
      return framework::MakeFunc([this](const std::string& name) { return find(hosts_, "host", name); });
    }
    if (key == "owner") {
      return framework::MakeFunc([this](const std::string& name) { return find(owners_, "owner", name); });
    }
    if (key == "hosts_of") {
      return framework::MakeFunc([this](const std::string& owner) {
        std::vector<HostValue> out;
        for (const Record& h : hosts_) {
          std::optional<json::Node> o = h.fields.Find("owner");
          if (o && o->kind() == json::Kind::kString && o->AsString() == owner) {
            out.push_back(HostValue::String(h.name));
          }
        }
        return stringList(std::move(out));
      });
    }
    return HostValue();
  }

 private:
  // index lists the members of the file's object under key; each must be
  // an object. A file without the key has none.
  static Error index(json::Node root, std::string_view key, std::vector<Record>& out) {
    if (root.kind() != json::Kind::kObject) return Error::New("the inventory must be a JSON object");
    std::optional<json::Node> all = root.Find(key);
    if (!all) return Error();
    if (all->kind() != json::Kind::kObject) {
      return Error::New("\"" + std::string(key) + "\" of the inventory must be an object");
    }
    for (const json::Node::Member& m : all->Members()) {
      if (m.value.kind() != json::Kind::kObject) {
        return Error::New("\"" + std::string(key) + "\" entry \"" + std::string(m.key) + "\" must be an object");
      }
      out.push_back({std::string(m.key), m.value});
    }
    return Error();
  }

  static HostValue names(const std::vector<Record>& records) {
    std::vector<HostValue> out;
    for (const Record& r : records) out.push_back(HostValue::String(r.name));
    return stringList(std::move(out));
  }

  // find answers a record with its name, or undefined (and says so in the
  // log, as a misspelt name is the usual cause).
  static HostValue find(const std::vector<Record>& records, std::string_view what, const std::string& name) {
    for (const Record& r : records) {
      if (r.name != name) continue;
      std::vector<HostMapEntry> entries = {{HostValue::String("name"), HostValue::String(r.name)}};
      for (const json::Node::Member& m : r.fields.Members()) {
        if (m.key != "name") entries.push_back({HostValue::String(std::string(m.key)), toHost(m.value)});
      }
      return HostValue::Map(HostType::Of(HostKind::kString), HostType::Any(), std::move(entries));
    }
    serve::Log("debug", "not in the inventory", {{"kind", what}, {"name", name}});
    return HostValue::Undefined();
  }

  std::shared_ptr<const json::Document> doc_;  // the records point into it
  std::vector<Record> hosts_, owners_;
};

}  // namespace

int main() {
  return serve::Serve({.NewImport = [] { return framework::New(std::make_shared<Inventory>()); }});
}
