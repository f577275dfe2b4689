// The record namespace.

#include "imports/static/struct.h"

#include "imports/static/namespaces.h"
#include "sdk/framework/map.h"

namespace kelvane::imports::static_ {

using sdk::HostKind;
using sdk::HostValue;

namespace {

// through looks through references; nullptr when they end at nothing.
const HostValue* through(const HostValue& v) {
  const HostValue* p = &v;
  while (p != nullptr && p->kind() == HostKind::kRef) p = p->RefTarget();
  return p;
}

}  // namespace

StructNamespace::StructNamespace(HostValue value, HostValue original)
    : value_(std::move(value)), original_(std::move(original)) {}

void StructNamespace::setUp() {
  // The scan is put off until the first read. call_once makes concurrent first readers wait until
  // fields_ and dynamic_ are filled; after that both are only read.
  std::call_once(once_, [this] {
    if (value_.kind() == HostKind::kRecord) addFields(value_, {});
    if (original_.kind() == HostKind::kObject)
      dynamic_ = std::dynamic_pointer_cast<Dynamic>(original_.AsObject());
  });
}

// Recurses into squashed records, with parent holding the positions that lead to record. If the
// field at position 5 is squashed and its record has InnerValue at position 0, then inner_value
// gets the path {5, 0}.
void StructNamespace::addFields(const HostValue& record, const path& parent) {
  const std::vector<sdk::HostField>& fields = record.AsRecord();
  for (size_t i = 0; i < fields.size(); ++i) {
    const sdk::HostField& f = fields[i];
    if (f.isPrivate) continue;
    path p = parent;
    p.push_back(i);
    std::string key = Underscore(f.name);
    if (f.tag) {
      if (f.tag->empty()) continue;
      const size_t comma = f.tag->find(',');
      if (comma != std::string::npos && f.embedded && f.tag->substr(comma + 1) == "squash") {
        if (const HostValue* inner = through(f.value);
            inner != nullptr && inner->kind() == HostKind::kRecord) {
          addFields(*inner, p);
        }
        // A squashed field gets no key of its own, even when its value ends at nothing or is no
        // record.
        continue;
      }
      key = f.tag->substr(0, comma);
    }
    // A later field of the same key takes its place.
    bool replaced = false;
    for (auto& [k, q] : fields_) {
      if (k == key) {
        q = p;
        replaced = true;
      }
    }
    if (!replaced) fields_.emplace_back(std::move(key), std::move(p));
  }
}

const HostValue* StructNamespace::field(const path& p) const {
  const HostValue* v = &value_;
  for (size_t i : p) {
    // References are followed before each step down but not after the last, so the result may
    // itself be a reference, which Wrap then resolves in Get.
    v = through(*v);
    if (v == nullptr || v->kind() != HostKind::kRecord) return nullptr;
    v = &v->AsRecord()[i].value;
  }
  return v;
}

Result<HostValue> StructNamespace::Get(std::string_view key) {
  setUp();
  for (const auto& [k, p] : fields_) {
    if (k != key) continue;
    const HostValue* v = field(p);
    // A matching field ends the search even when it reads as nothing, so dynamic_ is asked only
    // about keys that no field has.
    return v == nullptr ? HostValue() : Wrap(*v);
  }
  if (dynamic_ != nullptr) {
    Result<HostValue> v = dynamic_->KelvaneGet(key);
    if (!v.ok()) return v.error();
    return Wrap(*v);
  }
  return HostValue();
}

Result<HostValue> StructNamespace::AsMap() {
  setUp();
  std::vector<std::string> keys;
  if (dynamic_ != nullptr) {
    // The list of a Dynamic replaces the field keys: a field it leaves out is missing from the map
    // form, yet Get still answers it.
    keys = dynamic_->KelvaneKeys();
  } else {
    for (const auto& [k, p] : fields_) keys.push_back(k);
  }
  return sdk::framework::MapFromKeys(*this, keys);
}

}  // namespace kelvane::imports::static_
