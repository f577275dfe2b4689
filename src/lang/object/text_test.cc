#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "lang/object/testing/values.h"

namespace kelvane::object {
namespace {

using TextTest = testing::ValuesTest;

// Map entries are ordered by the text of their keys, not by number, so 10 comes before 9 because
// "1" sorts before "9".
TEST_F(TextTest, Forms) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    Value v;
    std::string want;
  } cases[] = {
      {Value::Null(), "null"},
      {Value::True(), "true"},
      {Value::False(), "false"},
      {Value::Int(-42), "-42"},
      {Value::Int(std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
      {Value::Float(2), "2.000000"},
      {Value::Float(1.5), "1.500000"},
      {Value::Float(1e21), "1000000000000000000000.000000"},
      {Value::Float(inf), "+Inf"},
      {Value::Float(-inf), "-Inf"},
      {Value::Float(std::nan("")), "NaN"},
      {str("line\n\"quoted\""), R"("line\n\"quoted\"")"},
      {str("\x7f\x01\xff caf\xc3\xa9"), "\"\\u007f\\x01\\xff caf\xc3\xa9\""},
      {heap.Undefined(), "undefined"},
      {Value::Ref(heap.New<FuncObj>(nullptr, nullptr)), "func"},
      {Value::Ref(heap.New<ExternalObj>(nullptr)), "external"},
      {Value::Ref(heap.New<RuntimeObj>(sdk::HostValue())), "runtime"},
      {Value::Ref(heap.New<ModuleObj>(nullptr)), "module"},
      {list({}), "[]"},
      {map({}), "{}"},
      {list({str("a"), Value::Int(1)}), R"(["a" 1])"},
      {list({list({}), list({Value::Null()})}), "[[] [null]]"},
      {map({{str("b"), Value::Int(2)}, {str("a"), Value::Int(1)}}), R"({"a": 1, "b": 2})"},
      // Sorted by text form: a string's quote sorts before digits.
      {map({{Value::Int(10), Value::Int(0)}, {Value::Int(9), Value::True()}, {str("z"), Value::Null()}}),
       R"({"z": null, 10: 0, 9: true})"},
      {map({{list({Value::Int(1)}), map({{str("k"), list({})}})}}), R"({[1]: {"k": []}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(c.v.String(), c.want);
  }
}

TEST_F(TextTest, RuleIsNotShown) {
  Value r = Value::Ref(heap.New<RuleObj>(nullptr, nullptr));
  // The rule is built from null pointers, which is enough because its text is a fixed string.
  EXPECT_EQ(r.String(), "un-evaluated rule: rule");
}

TEST_F(TextTest, CyclesPrintAMarker) {
  Value l = list({Value::Int(1)});
  l.As<ListObj>().elts().push_back(l);  // append(l, l)
  EXPECT_EQ(l.String(), "[1 [...]]");

  Value m = map({{str("a"), Value::Int(1)}});
  m.As<MapObj>().Set(str("self"), m);
  EXPECT_EQ(m.String(), R"({"a": 1, "self": {...}})");

  // A cycle through a map key and through both kinds.
  Value k = map({});
  k.As<MapObj>().Set(k, Value::True());
  EXPECT_EQ(k.String(), "{{...}: true}");
  Value outer = list({});
  Value inner = map({{str("back"), outer}});
  outer.As<ListObj>().elts().push_back(inner);
  EXPECT_EQ(outer.String(), R"([{"back": [...]}])");
  EXPECT_EQ(inner.String(), R"({"back": [{...}]})");
}

TEST_F(TextTest, SharedButAcyclicPrintsInFull) {
  Value shared = list({Value::Int(1)});
  Value m = map({{str("a"), shared}, {str("b"), shared}});
  // A list stops counting as open once its closing bracket is written, so each later meeting
  // prints it in full.
  EXPECT_EQ(list({shared, shared, m}).String(), R"([[1] [1] {"a": [1], "b": [1]}])");
}

TEST_F(TextTest, DeepNestingDoesNotExhaustTheStack) {
  constexpr int kPairs = 100000;  // a list holding a map holding a list ...
  Value v = list({});
  // Each round wraps v in a map and then a list, adding two levels, so the final value is over
  // 200000 levels deep.
  for (int i = 0; i < kPairs; ++i) v = list({map({{Value::Int(7), v}})});
  const std::string s = v.String();
  // Each pair adds 7 bytes, so the total is 2 + 100000 * 7 = 700002.
  EXPECT_EQ(s.size(), 2 + kPairs * (2 + 5));  // [] + each "[" "]" and "{7: " "}"
  EXPECT_EQ(s.substr(0, 12), "[{7: [{7: [{");
  // Each pair opens with the 5 bytes of "[{7: " and closes with 2, so the innermost "[]" starts at
  // 700002 - 2 - 200000 = 500000.
  EXPECT_EQ(s.find("[]"), s.size() - 2 - kPairs * 2);  // then only "}]" closers
}

TEST_F(TextTest, EntriesWithTheSameKeyTextEachShowTheirValue) {
  // Two list keys that print alike once one was changed.
  Value k1 = list({Value::Int(1)}), k2 = list({Value::Int(2)});
  Value m = map({{k1, str("first")}, {k2, str("second")}});
  k2.As<ListObj>().elts()[0] = Value::Int(1);
  EXPECT_EQ(m.String(), R"({[1]: "first", [1]: "second"})");
}

}  // namespace
}  // namespace kelvane::object
