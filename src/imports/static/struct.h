#ifndef KELVANE_IMPORTS_STATIC_STRUCT_H_
#define KELVANE_IMPORTS_STATIC_STRUCT_H_

// Records in the static import. A record's keys are its visible fields:
// the field name in snake case (Underscore), or the name its "kelvane" tag
// gives; an empty tag hides a field, private fields are never seen, and an
// embedded record tagged ",squash" lends its fields to the outer record
// (without the tag it is a field named after its type). A host object that
// is Dynamic answers, beside its record's fields, keys of its own.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "sdk/framework/import.h"
#include "sdk/host_value.h"

namespace kelvane::imports::static_ {

// Dynamic is a record with keys beyond its fields.
class Dynamic : public virtual sdk::HostObject {
 public:
  // Record is the record whose fields come first (possibly without any).
  virtual sdk::HostValue Record() const = 0;
  // KelvaneGet answers a key that is not a field: a value, nothing when
  // there is no such key, or an error, which is passed on.
  virtual Result<sdk::HostValue> KelvaneGet(std::string_view key) = 0;
  // KelvaneKeys lists the keys of the record's map form.
  virtual std::vector<std::string> KelvaneKeys() = 0;
};

// Underscore converts a mixed-case name to lower case with "_" between
// words: Value value, UserID user_id, XMLName xml_name, X1Y x1_y.
std::string Underscore(std::string_view name);

// StructNamespace serves a record, or a Dynamic object.
class StructNamespace final : public sdk::framework::Map {
 public:
  // value is the record; original the value as handed in, which may be a
  // Dynamic object.
  StructNamespace(sdk::HostValue value, sdk::HostValue original);
  Result<sdk::HostValue> Get(std::string_view key) override;
  Result<sdk::HostValue> AsMap() override;

 private:
  using path = std::vector<size_t>;  // field positions, outermost first
  void setUp();
  void addFields(const sdk::HostValue& record, const path& parent);
  const sdk::HostValue* field(const path& p) const;

  sdk::HostValue value_;
  sdk::HostValue original_;
  std::once_flag once_;
  std::vector<std::pair<std::string, path>> fields_;  // in the order keys first appear
  std::shared_ptr<Dynamic> dynamic_;
};

}  // namespace kelvane::imports::static_

#endif  // KELVANE_IMPORTS_STATIC_STRUCT_H_
