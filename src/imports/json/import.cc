/*
 * Provides the json import with its two functions, marshal and unmarshal. The framework asks
 * JsonRoot for a function by key and gets a wrapped callable, Marshal from the sibling source or
 * the local unmarshal.
 */
#include "imports/json/import.h"

#include "base/json_document.h"
#include "sdk/framework/func.h"
#include "sdk/framework/import.h"
#include "sdk/json_view.h"

namespace kelvane::imports::json {

using sdk::HostValue;

namespace {

// unmarshal reads exactly one JSON value: numbers as floats, null as
// nothing, a repeated key keeping its last value.
Result<HostValue> unmarshal(const std::string& text) {
  // A bare json would name the enclosing kelvane::imports::json, hence the full qualification.
  Result<std::shared_ptr<const ::kelvane::json::Document>> doc = ::kelvane::json::Document::Parse(text);
  if (!doc.ok()) return doc.error();
  return sdk::JsonToHost((*doc)->Root());
}

class JsonRoot final : public sdk::framework::Root, public sdk::framework::Call {
 public:
  // There is nothing to configure, so any configuration is accepted and ignored.
  Error Configure(const HostValue&) override { return Error(); }
  Result<HostValue> Get(std::string_view) override { return HostValue(); }
  HostValue Func(std::string_view key) override {
    // Made once, shared by all instances and never destroyed, so no destructor runs at exit.
    static const HostValue* marshal = new HostValue(sdk::framework::MakeFunc(Marshal));
    static const HostValue* unmarshalFunc = new HostValue(sdk::framework::MakeFunc(unmarshal));
    if (key == "marshal") return *marshal;
    if (key == "unmarshal") return *unmarshalFunc;
    return HostValue();
  }
};

}  // namespace

std::shared_ptr<sdk::Import> New() { return sdk::framework::New(std::make_shared<JsonRoot>()); }

}  // namespace kelvane::imports::json
