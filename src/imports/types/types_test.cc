/*
 * Checks the name that type_of returns for each kind of host value, and what happens when the
 * function is not called or not known.
 */
#include <gtest/gtest.h>

#include "imports/types/import.h"
#include "sdk/framework/testing.h"

namespace kelvane::imports::types {
namespace {

using sdk::HostType;
using sdk::HostValue;
using sdk::framework::testing::Get;

TEST(Types, TypeOf) {
  auto imp = New();
  // Empty lists and maps are named by their kind, not their content. A function cannot be
  // converted, so the conversion error comes back in place of a name.
  struct Case {
    HostValue arg;
    std::string want;
  } cases[] = {
      {HostValue(), R"("null")"},
      {HostValue::Bool(false), R"("bool")"},
      {HostValue::Int64(1), R"("int")"},
      {HostValue::Float64(1), R"("float")"},
      {HostValue::String(""), R"("string")"},
      {HostValue::List(HostType::Any(), {}), R"("list")"},
      {HostValue::Map(HostType::Any(), HostType::Any(), {}), R"("map")"},
      {HostValue::Undefined(), R"("undefined")"},
      {HostValue::Func({}), R"(error: error calling function "type_of": cannot convert func to Kelvane value)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg.DebugString());
    EXPECT_EQ(Get(*imp, {"type_of"}, std::vector<HostValue>{c.arg}), c.want);
  }
  // Without arguments this is a field lookup, and the import has no fields. The empty list below
  // still makes it a call.
  EXPECT_EQ(Get(*imp, {"type_of"}), "Undefined");
  EXPECT_EQ(Get(*imp, {"typeof"}, std::vector<HostValue>{}),
            R"(error: error calling function "typeof": function call unsupported)");
}

}  // namespace
}  // namespace kelvane::imports::types
