/*
 * Provides the function type_of, which converts its argument to a language value and returns the
 * name of that value's type; there is nothing to configure.
 */
#include "imports/types/import.h"

#include "lang/object/heap.h"
#include "lang/object/type.h"
#include "runtime/encoding/host_to_object.h"
#include "sdk/framework/func.h"
#include "sdk/framework/import.h"

namespace kelvane::imports::types {

using sdk::HostValue;

namespace {

// typeOf converts the value as import results are converted and names the
// result's type.
Result<std::string> typeOf(const HostValue& v) {
  // The converted value is needed only during the call; the name is returned as a string of its
  // own.
  object::Heap heap;
  Result<object::Value> o = encoding::HostToObject(heap, v);
  if (!o.ok()) return o.error();
  return object::TypeString(o->type());
}

class TypesRoot final : public sdk::framework::Root, public sdk::framework::Call {
 public:
  Error Configure(const HostValue&) override { return Error(); }
  Result<HostValue> Get(std::string_view) override { return HostValue(); }
  HostValue Func(std::string_view key) override {
    // Built on the first call, then shared and never deleted.
    static const HostValue* typeOfFunc = new HostValue(sdk::framework::MakeFunc(typeOf));
    return key == "type_of" ? *typeOfFunc : HostValue();
  }
};

}  // namespace

std::shared_ptr<sdk::Import> New() { return sdk::framework::New(std::make_shared<TypesRoot>()); }

}  // namespace kelvane::imports::types
