/*
 * Turns plain host data into an import by wrapping it as a namespace and placing a StaticRoot in
 * front, which forwards key reads to that namespace. New leaves the root empty until Configure is
 * called; FromFile goes through FromJson, which configures the import at once. NewObject bypasses
 * Configure and gives the namespace to the constructor.
 */
#include "imports/static/import.h"

#include "imports/static/internal/messages.h"
#include "imports/static/namespaces.h"
#include "lang/object/objects.h"
#include "runtime/encoding/host_to_object.h"
#include "sdk/framework/import.h"

namespace kelvane::imports::static_ {

using sdk::HostKind;
using sdk::HostValue;

namespace {

// StaticRoot is the framework root of a static import: the namespace over its
// data, which Configure sets (or NewObject gives it at once).
class StaticRoot final : public sdk::framework::Root, public sdk::framework::Namespace {
 public:
  StaticRoot() = default;
  explicit StaticRoot(std::shared_ptr<sdk::framework::Namespace> ns) : ns_(std::move(ns)) {}

  Error Configure(const HostValue& config) override {
    if (config.IsNothing()) return Error();
    HostValue data = Wrap(config);
    // Being of object kind is not enough: a view of a JSON array is an object too, but Wrap makes
    // no namespace of it, so the cast decides.
    auto ns = data.kind() == HostKind::kObject
                  ? std::dynamic_pointer_cast<sdk::framework::Namespace>(data.AsObject())
                  : nullptr;
    // Reports config rather than data, so the message names the kind the caller passed in.
    if (ns == nullptr) return internal::NotAnObject(config);
    ns_ = std::move(ns);
    return Error();
  }

  Result<HostValue> Get(std::string_view key) override {
    if (ns_ == nullptr) return HostValue();
    return ns_->Get(key);
  }

 private:
  std::shared_ptr<sdk::framework::Namespace> ns_;  // set before any Get
};

}  // namespace

std::shared_ptr<sdk::Import> New() { return sdk::framework::New(std::make_shared<StaticRoot>()); }

Result<std::shared_ptr<sdk::Import>> FromJson(std::shared_ptr<const json::Document> doc, json::Node object) {
  std::shared_ptr<sdk::Import> imp = New();
  if (Error err = imp->Configure(sdk::NewJsonView(std::move(doc), object))) return err;
  return imp;
}

Result<std::shared_ptr<sdk::Import>> FromFile(const std::string& path) {
  Result<std::shared_ptr<const json::Document>> doc = json::Document::ReadFile(path);
  if (!doc.ok()) return doc.error();
  const json::Node top = (*doc)->Root();
  // The document goes along with the node, since the import reads the node in place.
  return FromJson(*doc, top);
}

Result<object::Value> NewObject(object::Heap& heap, const HostValue& v) {
  HostValue wrapped = Wrap(v);
  if (wrapped.kind() == HostKind::kObject) {
    if (auto ns = std::dynamic_pointer_cast<sdk::framework::Namespace>(wrapped.AsObject())) {
      std::shared_ptr<sdk::Import> imp = sdk::framework::New(std::make_shared<StaticRoot>(std::move(ns)));
      return object::Value::Ref(heap.New<object::RuntimeObj>(HostValue::Object(std::move(imp))));
    }
  }
  // Converts v, not wrapped, so the elements of a list reach the converter as they were given.
  return encoding::HostToObject(heap, v);
}

}  // namespace kelvane::imports::static_
