/*
 * Checks the encoding of host values by comparing its compact text, which shows the type and the
 * payload together. One table holds values that encode, the other holds those that must fail with
 * an exact message. The failing cases also place a function inside a list, a map and a record, to
 * show that the inner error comes back without a prefix.
 */
#include "sdk/encoding/host_to_value.h"

#include <limits>
#include <memory>

#include <gtest/gtest.h>

namespace kelvane::sdk::encoding {
namespace {

// A minimal host object; its kind name is what the error message for objects must contain.
struct Thing : HostObject {
  std::string KindName() const override { return "thing"; }
};

// Covers the edges of the integer range: 2^63 as unsigned is one above the signed maximum and
// comes out as the signed minimum, while 4000000000 fits in 64 bits and keeps its value.
TEST(HostToValue, Encodes) {
  const HostType str = HostType::Of(HostKind::kString);
  struct Case {
    HostValue in;
    std::string want;  // CompactText of the result
  } cases[] = {
      {HostValue(), "type:NULL"},
      {HostValue::Null(), "type:NULL"},
      {HostValue::Undefined(), "type:UNDEFINED"},
      {HostValue::Bool(false), "type:BOOL value_bool:false"},
      {HostValue::Int8(-5), "type:INT value_int:-5"},
      {HostValue::Uint32(4000000000u), "type:INT value_int:4000000000"},
      {HostValue::Uint64(std::numeric_limits<uint64_t>::max()), "type:INT value_int:-1"},
      {HostValue::Uint64(uint64_t{1} << 63), "type:INT value_int:-9223372036854775808"},
      {HostValue::Float32(0.5f), "type:FLOAT value_float:0.5"},
      {HostValue::String("a\"b"), R"(type:STRING value_string:"a\"b")"},
      {HostValue::List(HostType::Any(), {HostValue::Int64(1), HostValue::Null()}),
       "type:LIST value_list:{elems:{type:INT value_int:1} elems:{type:NULL}}"},
      {HostValue::List(str, {}), "type:LIST value_list:{}"},
      {HostValue::Map(str, HostType::Any(), {{HostValue::String("k"), HostValue::Undefined()}}),
       R"(type:MAP value_map:{elems:{key:{type:STRING value_string:"k"} value:{type:UNDEFINED}}})"},
      {HostValue::Ref(HostValue::Int16(7)), "type:INT value_int:7"},
      {HostValue::NilRef(), "type:NULL"},
      // Private fields and empty tags leave no entry; a tag renames.
      {HostValue::Record({{.name = "Name", .tag = {}, .isPrivate = false, .value = HostValue::String("x")},
                          {.name = "Size", .tag = "size", .isPrivate = false, .value = HostValue::Int64(2)},
                          {.name = "Gone", .tag = "", .isPrivate = false, .value = HostValue::Int64(3)},
                          {.name = "hidden", .tag = {}, .isPrivate = true, .value = HostValue::Int64(4)}}),
       R"(type:MAP value_map:{elems:{key:{type:STRING value_string:"Name"} value:{type:STRING value_string:"x"}} )"
       R"(elems:{key:{type:STRING value_string:"size"} value:{type:INT value_int:2}}})"},
  };
  for (const Case& c : cases) {
    // Shows the input of the failing case, since the cases carry no names.
    SCOPED_TRACE(c.in.DebugString());
    Result<Value> got = HostToValue(c.in);
    // Must be fatal: the next line reads the result, which exists only on success.
    ASSERT_TRUE(got.ok()) << got.error().Message();
    EXPECT_EQ(got->CompactText(), c.want);
  }
}

TEST(HostToValue, Errors) {
  // Shared by several cases, so the same error can be compared at the top level and inside each
  // collection.
  const HostValue func = HostValue::Func({});
  struct Case {
    HostValue in;
    std::string want;
  } cases[] = {
      {func, "cannot convert func to Kelvane value"},
      {HostValue::Object(std::make_shared<Thing>()), "cannot convert type thing to Kelvane value"},
      // The first error inside a collection is returned as it is.
      {HostValue::List(HostType::Any(), {HostValue::Int64(1), func}),
       "cannot convert func to Kelvane value"},
      {HostValue::Map(HostType::Any(), HostType::Any(), {{HostValue::String("f"), func}}),
       "cannot convert func to Kelvane value"},
      {HostValue::Record({{.name = "F", .tag = {}, .isPrivate = false, .value = func}}),
       "cannot convert func to Kelvane value"},
  };
  for (const Case& c : cases) {
    Result<Value> got = HostToValue(c.in);
    // Stops the test on an unexpected success, as there would be no error to read below.
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().Message(), c.want);
  }
}

}  // namespace
}  // namespace kelvane::sdk::encoding
