/*
 * Wraps a borrowed function table in a root that is also a Call, so Import can look up each called
 * name in it.
 */
#include "sdk/framework/functions.h"

#include "sdk/framework/import.h"

namespace kelvane::sdk::framework {
namespace {

class Functions final : public Root, public Call {
 public:
  explicit Functions(const FunctionTable& table) : table_(table) {}
  Error Configure(const HostValue&) override { return Error(); }
  Result<HostValue> Get(std::string_view) override { return HostValue(); }
  HostValue Func(std::string_view key) override {
    // The first entry wins for a repeated name, and an unknown name gives nothing, which fails the
    // call.
    for (const auto& [name, f] : table_) {
      if (name == key) return f;
    }
    return HostValue();
  }

 private:
  const FunctionTable& table_;
};

}  // namespace

std::shared_ptr<sdk::Import> NewFunctionImport(const FunctionTable& table) {
  return New(std::make_shared<Functions>(table));
}

}  // namespace kelvane::sdk::framework
