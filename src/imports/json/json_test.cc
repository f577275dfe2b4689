/*
 * Exercises the json import through the framework's test helper, as a call by function name with
 * one argument. The helper returns either a printed value or an "error: " text, so successes and
 * failures are compared in the same way.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "imports/json/import.h"
#include "sdk/framework/testing.h"

namespace kelvane::imports::json {
namespace {

using sdk::HostKind;
using sdk::HostType;
using sdk::HostValue;
using sdk::framework::testing::Get;

const HostType kAny = HostType::Any();
const HostType kString = HostType::Of(HostKind::kString);
HostValue s(std::string v) { return HostValue::String(std::move(v)); }

// Results are printed strings, so the JSON text appears quoted and escaped once more: nothing
// marshals to null and prints as "null" in quotes. Integer keys are ordered as text, which puts 10
// before 9. A map with a key type of any fails even though its keys are an integer and a string,
// because the declared type is checked, not only the keys.
TEST(Json, Marshal) {
  auto imp = New();
  struct Case {
    HostValue arg;
    std::string want;
  } cases[] = {
      {HostValue::Map(kString, kAny, {{s("b"), HostValue::Int64(1)}, {s("a"), s("<x>")}}),
       R"("{\"a\":\"\\u003cx\\u003e\",\"b\":1}")"},
      {HostValue::Map(HostType::Of(HostKind::kInt64), kAny, {{HostValue::Int64(10), HostValue()}, {HostValue::Int64(9), HostValue::Bool(true)}}),
       R"("{\"10\":null,\"9\":true}")"},
      {HostValue::List(kAny, {HostValue::Float64(2), HostValue::Float64(1e-7), HostValue::Float64(1e21), HostValue()}),
       R"("[2,1e-7,1e+21,null]")"},
      {HostValue(), R"("null")"},
      {s("a&b"), R"("\"a\\u0026b\"")"},
      // An empty map has no key type to object to.
      {HostValue::Map(kAny, kAny, {}), R"("{}")"},
      {HostValue::Map(kAny, kAny, {{HostValue::Int64(1), s("x")}, {s("k"), s("y")}}),
       R"(error: error calling function "marshal": json: unsupported type: map<any,any>)"},
      {HostValue::Map(HostType::Of(HostKind::kFloat64), kAny, {{HostValue::Float64(1.5), s("x")}}),
       R"(error: error calling function "marshal": json: unsupported type: map<float64,any>)"},
      {HostValue::List(kAny, {HostValue::Float64(std::nan(""))}),
       R"(error: error calling function "marshal": json: unsupported value: NaN)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg.DebugString());
    EXPECT_EQ(Get(*imp, {"marshal"}, std::vector<HostValue>{c.arg}), c.want);
  }
}

// A top-level null prints as Undefined, while a null inside a list or map prints as nothing. The
// repeated key "a" keeps its second value, the map. Offsets count from zero: in "{} x" the x is at
// offset 3.
TEST(Json, Unmarshal) {
  auto imp = New();
  struct Case {
    std::string text, want;
  } cases[] = {
      {"1", "float64(1)"},
      {"[1, null]", "list<any>[float64(1) nothing]"},  // reads as null
      {"null", "Undefined"},
      {R"( {"a": [true], "a": {"b": null}} )", R"(map<string,any>{"a": map<string,any>{"b": nothing}})"},
      {"[1,", R"(error: error calling function "unmarshal": unexpected end of JSON input)"},
      {"{} x", R"(error: error calling function "unmarshal": invalid character 'x' after top-level value at offset 3)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The text is wrapped as a host string, the argument type unmarshal takes.
    EXPECT_EQ(Get(*imp, {"unmarshal"}, std::vector<HostValue>{s(c.text)}), c.want);
  }
}

}  // namespace
}  // namespace kelvane::imports::json
