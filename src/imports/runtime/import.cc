/*
 * Serves an import with the single key version, answered from kVersion; any other key yields an
 * empty HostValue, and whatever configuration is passed is accepted and ignored.
 */
#include "imports/runtime/import.h"

#include "base/version.h"
#include "sdk/framework/import.h"

namespace kelvane::imports::runtime {

using sdk::HostValue;

namespace {

class RuntimeRoot final : public sdk::framework::Root, public sdk::framework::Namespace {
 public:
  Error Configure(const HostValue&) override { return Error(); }
  Result<HostValue> Get(std::string_view key) override {
    if (key == "version") return HostValue::String(kVersion);
    return HostValue();
  }
};

}  // namespace

std::shared_ptr<sdk::Import> New() { return sdk::framework::New(std::make_shared<RuntimeRoot>()); }

}  // namespace kelvane::imports::runtime
