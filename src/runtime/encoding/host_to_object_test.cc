#include "runtime/encoding/host_to_object.h"

#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include "runtime/encoding/object_to_host.h"

namespace kelvane::encoding {
namespace {

using object::Type;
using object::Value;
using sdk::HostKind;
using sdk::HostType;
using sdk::HostValue;

// A host object that is not a JsonView, so the cast in HostToObject fails and KindName ends up in
// the error message.
struct Thing : sdk::HostObject {
  std::string KindName() const override { return "thing"; }
};

// The test framework builds a new fixture for each test, so no test sees cells from another.
// Converted values refer to cells on this heap and must not be used after it is gone.
class HostToObjectTest : public ::testing::Test {
 protected:
  // convert returns the text form and type name of the result, or
  // "error: " and the message.
  std::string convert(const HostValue& v) {
    // Folding success and failure into one string lets a single table hold both: Int8(-5) gives
    // "int -5", a function gives "error: " and its message.
    Result<Value> r = HostToObject(heap, v);
    if (!r.ok()) return "error: " + r.error().Message();
    return object::TypeString(r->type()) + " " + r->String();
  }

  object::Heap heap;
};

TEST_F(HostToObjectTest, Converts) {
  const HostType any;
  // Shared by three cases: on its own, two lists deep, and as a map key. All three must give the
  // same message, which shows that nothing is added to an error on its way up.
  const HostValue func = HostValue::Func({});
  struct Case {
    HostValue in;
    // For maps the text need not follow the order of insertion: the record below gives Name before
    // Inner, yet Inner is printed first.
    std::string want;
  } cases[] = {
      {HostValue(), "null null"},
      {HostValue::Null(), "null null"},
      {HostValue::NilRef(), "null null"},
      {HostValue::Undefined(), "undefined undefined"},
      {HostValue::Bool(true), "bool true"},
      {HostValue::Int8(-5), "int -5"},
      {HostValue::Int64(std::numeric_limits<int64_t>::min()), "int -9223372036854775808"},
      {HostValue::Uint32(4294967295u), "int 4294967295"},
      {HostValue::Uint64(std::numeric_limits<uint64_t>::max()), "int -1"},
      {HostValue::Uint64(uint64_t{1} << 63), "int -9223372036854775808"},
      {HostValue::Float32(0.5f), "float 0.500000"},
      {HostValue::Float64(2), "float 2.000000"},
      {HostValue::String("a\nb"), R"(string "a\nb")"},
      {HostValue::Ref(HostValue::Ref(HostValue::Int16(3))), "int 3"},
      {HostValue::List(HostType::Of(HostKind::kInt64), {HostValue::Int64(1), HostValue::Int64(2)}),
       "list [1 2]"},
      {HostValue::List(any, {HostValue::Null(), HostValue(), HostValue::Undefined()}),
       "list [null null undefined]"},
      {HostValue::Map(any, any, {{HostValue::String("b"), HostValue::Int64(2)},
                                 {HostValue::Int64(1), HostValue::List(any, {})}}),
       R"(map {"b": 2, 1: []})"},
      // Different host keys that make the same key: the later value stays.
      {HostValue::Map(any, any, {{HostValue::Int8(1), HostValue::String("int8")},
                                 {HostValue::Int64(1), HostValue::String("int64")}}),
       R"(map {1: "int64"})"},
      {HostValue::Record({{.name = "Name", .tag = {}, .isPrivate = false, .value = HostValue::String("n")},
                          {.name = "Size", .tag = "size", .isPrivate = false, .value = HostValue::Uint8(4)},
                          {.name = "Skip", .tag = "", .isPrivate = false, .value = HostValue::Int64(0)},
                          {.name = "secret", .tag = {}, .isPrivate = true, .value = HostValue::Int64(0)},
                          {.name = "Inner", .tag = {}, .isPrivate = false,
                           .value = HostValue::Record({{.name = "X", .tag = "x,omitempty",
                                                        .isPrivate = false, .value = HostValue()}})}}),
       R"(map {"Inner": {"x,omitempty": null}, "Name": "n", "size": 4})"},
      {func, "error: cannot convert func to Kelvane value"},
      {HostValue::Object(std::make_shared<Thing>()), "error: cannot convert type thing to Kelvane value"},
      // The first error anywhere is the whole error.
      {HostValue::List(any, {HostValue::Int64(1), HostValue::List(any, {func})}),
       "error: cannot convert func to Kelvane value"},
      {HostValue::Map(any, any, {{func, HostValue::Int64(1)}}), "error: cannot convert func to Kelvane value"},
  };
  for (const Case& c : cases) {
    // Names the input in a failure message, as the expected text alone may fit several cases:
    // three of them want "null null".
    SCOPED_TRACE(c.in.DebugString());
    EXPECT_EQ(convert(c.in), c.want);
  }
}

TEST_F(HostToObjectTest, ValuesOfTheLanguagePassThrough) {
  Value list = Value::Ref(heap.NewList());
  for (Value v : {Value::Null(), Value::True(), Value::False(), Value::Int(-3), Value::Float(0.1),
                  heap.String("s"), heap.Undefined(), list}) {
    SCOPED_TRACE(v.String());
    Result<Value> back = HostToObject(heap, WrapObject(v));
    ASSERT_TRUE(back.ok());
    EXPECT_TRUE(Identical(*back, v));
  }
  Result<Value> inList = HostToObject(heap, HostValue::List(HostType::Any(), {WrapObject(list)}));
  ASSERT_TRUE(inList.ok());
  EXPECT_TRUE(Identical(inList->As<object::ListObj>().elts()[0], list));
}

TEST_F(HostToObjectTest, UndefinedIsNewAndWithoutPositions) {
  Result<Value> a = HostToObject(heap, HostValue::Undefined());
  Result<Value> b = HostToObject(heap, HostValue::Undefined());
  ASSERT_TRUE(a.ok() && b.ok());
  // One undefined cell shared by all conversions would fail here. Separate cells mean that
  // positions added to one do not show up in the other.
  EXPECT_FALSE(Identical(*a, *b));
  EXPECT_TRUE(a->As<object::UndefinedObj>().pos.empty());
}

}  // namespace
}  // namespace kelvane::encoding
