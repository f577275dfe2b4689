/*
 * Serves the unit sizes in kUnits as integer fields; there is nothing to configure.
 */
#include "imports/units/import.h"

#include "imports/units/units.h"
#include "sdk/framework/import.h"

namespace kelvane::imports::units {

using sdk::HostValue;

namespace {

class UnitsRoot final : public sdk::framework::Root, public sdk::framework::Namespace {
 public:
  Error Configure(const HostValue&) override { return Error(); }
  Result<HostValue> Get(std::string_view key) override {
    // A scan is enough for so short a table. Names must match exactly, and an unknown one gives a
    // null value.
    for (const auto& [name, bytes] : kUnits) {
      if (name == key) return HostValue::Int64(bytes);
    }
    return HostValue();
  }
};

}  // namespace

std::shared_ptr<sdk::Import> New() { return sdk::framework::New(std::make_shared<UnitsRoot>()); }

}  // namespace kelvane::imports::units
