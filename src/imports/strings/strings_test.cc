/*
 * Calls the functions of the strings import through the framework's Get helper and compares the
 * text form of what comes back. Values, undefined results and errors all become text, so one table
 * covers them. A single import instance serves all cases, which works because the functions keep
 * no state between calls. The small builders at the top make the host values that the table passes
 * as arguments.
 */
#include <gtest/gtest.h>

#include "imports/strings/import.h"
#include "sdk/framework/testing.h"

namespace kelvane::imports::strings {
namespace {

using sdk::HostKind;
using sdk::HostType;
using sdk::HostValue;
using sdk::framework::testing::Get;

HostValue s(std::string v) { return HostValue::String(std::move(v)); }
HostValue i(int64_t v) { return HostValue::Int64(v); }
// The element type is declared apart from the elements, and split goes by the declaration: a kAny
// list comes back as it is, while a kInt64 list gives nothing.
HostValue list(HostKind elem, std::vector<HostValue> elems) {
  return HostValue::List(elem == HostKind::kAny ? HostType::Any() : HostType::Of(elem), std::move(elems));
}

// The cases pin down the edges. Trimming removes one occurrence, so "aab" without the prefix "a"
// is "ab". Integers are accepted as strings, floats and booleans are not. An invalid byte turns
// into U+FFFD when the case is mapped, but split keeps it as a piece of its own. In join, an empty
// nested list adds no text yet still counts as an element, hence ",b".
TEST(Strings, Functions) {
  auto imp = New();
  // Joined with the separator of the outer list, so it ends the result 1-a-true-1.5-x-y without
  // brackets.
  const HostValue nested = list(HostKind::kString, {s("x"), s("y")});
  struct Case {
    std::string fn;
    std::vector<HostValue> args;
    std::string want;
  } cases[] = {
      {"has_prefix", {s("abc"), s("ab")}, "true"},
      {"has_prefix", {s("abc"), s("")}, "true"},
      {"has_prefix", {s("abc"), s("bc")}, "false"},
      {"has_suffix", {s("abc"), s("bc")}, "true"},
      {"has_suffix", {s("a"), s("ab")}, "false"},
      {"trim_prefix", {s("aab"), s("a")}, R"("ab")"},
      {"trim_prefix", {s("abc"), s("x")}, R"("abc")"},
      {"trim_suffix", {s("abb"), s("b")}, R"("ab")"},
      {"to_upper", {s("abc é ß")}, R"("ABC É ß")"},  // simple mapping: ß stays
      {"to_lower", {s("ÀB\xff")}, R"("àb�")"},
      {"to_upper", {i(12)}, R"("12")"},
      {"to_upper", {HostValue::Float64(1.5)},
       R"(error: error calling function "to_upper": error converting argument to string: cannot convert to string: FLOAT)"},
      {"to_upper", {HostValue::Bool(true)},
       R"(error: error calling function "to_upper": error converting argument to string: cannot convert to string: BOOL)"},
      {"has_prefix", {s("a")}, R"(error: error calling function "has_prefix": expected 2 arguments, got 1)"},
      {"join",
       {list(HostKind::kAny, {i(1), s("a"), HostValue::Bool(true), HostValue::Float64(1.5), nested}), s("-")},
       R"("1-a-true-1.5-x-y")"},
      {"join", {list(HostKind::kFloat64, {HostValue::Float64(1e21), HostValue::Float64(2)}), s(",")},
       R"("1000000000000000000000,2")"},
      {"join", {list(HostKind::kAny, {list(HostKind::kAny, {}), s("b")}), s(",")}, R"(",b")"},
      {"join", {list(HostKind::kAny, {}), s(",")}, R"("")"},
      {"join", {s("abc"), s(",")}, R"(error: error calling function "join": invalid type for joining: string)"},
      {"join", {HostValue(), s(",")}, R"(error: error calling function "join": invalid type for joining: null)"},
      {"join",
       {list(HostKind::kAny, {HostValue::Map(HostType::Any(), HostType::Any(), {})}), s(",")},
       R"(error: error calling function "join": invalid type for joining: map)"},
      {"join", {list(HostKind::kAny, {HostValue()}), s(",")},
       R"(error: error calling function "join": invalid type for joining: null)"},
      {"split", {s("a,b,,c"), s(",")}, R"(list<string>["a" "b" "" "c"])"},
      {"split", {s(""), s(",")}, R"(list<string>[""])"},
      {"split", {s("aé\xff"), s("")}, "list<string>[\"a\" \"é\" \"\\xff\"]"},
      {"split", {list(HostKind::kString, {s("x")}), s(",")}, R"(list<string>["x"])"},
      {"split", {list(HostKind::kAny, {i(1), s("x")}), s(",")}, R"(list<any>[int64(1) "x"])"},
      {"split", {list(HostKind::kInt64, {i(1)}), s(",")}, "Undefined"},
      {"split", {i(5), s(",")}, "Undefined"},
      {"nope", {i(1)}, R"(error: error calling function "nope": function call unsupported)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fn);
    // The path holds just the function's name; the arguments make it a call.
    EXPECT_EQ(Get(*imp, {c.fn}, c.args), c.want);
  }
  // Functions are not keys.
  EXPECT_EQ(Get(*imp, {"to_upper"}), "Undefined");
}

}  // namespace
}  // namespace kelvane::imports::strings
