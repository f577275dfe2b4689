#include "lang/object/literal.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "lang/object/testing/values.h"

namespace kelvane::object {
namespace {

class LiteralTest : public testing::ValuesTest {
 protected:
  Value ints(int n) {
    ListObj* l = heap.NewList();
    for (int i = 0; i < n; ++i) l->elts().push_back(Value::Int(i));
    return Value::Ref(l);
  }
};

TEST_F(LiteralTest, Forms) {
  const double inf = std::numeric_limits<double>::infinity();
  const Value one = list({Value::Int(1)});
  struct Case {
    Value v;
    std::string want;
  } cases[] = {
      {Value::Null(), "null"},
      {Value::True(), "true"},
      {Value::False(), "false"},
      {heap.Undefined(), "undefined"},
      {Value::Int(std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
      {Value::Float(128), "128.0"},
      {Value::Float(-0.0), "-0.0"},
      {Value::Float(0.1), "0.1"},
      {Value::Float(-2.5e-7), "-0.00000025"},
      {Value::Float(1e21), "1000000000000000000000.0"},
      {Value::Float(inf), "+Inf"},
      {Value::Float(-inf), "-Inf"},
      {Value::Float(std::nan("")), "NaN"},
      {str("line\n\"q\"\\"), R"("line\n\"q\"\\")"},
      {str("caf\xc3\xa9 \x01\xff"), "\"caf\xc3\xa9 \\x01\\xff\""},
      {Value::Ref(heap.New<RuleObj>(nullptr, nullptr)), "rule {\u2026}"},
      {Value::Ref(heap.New<FuncObj>(nullptr, nullptr)), "func(\u2026) {\u2026}"},
      {Value::Ref(heap.New<ExternalObj>(nullptr)), "<external>"},
      {Value::Ref(heap.New<RuntimeObj>(sdk::HostValue())), "<runtime>"},
      {Value::Ref(heap.New<ModuleObj>(nullptr)), "<module>"},
      {list({}), "[]"},
      {map({}), "{}"},
      {list({Value::Int(1), str("a"), list({Value::Null()}), map({})}), R"([1, "a", [null], {}])"},
      // Entry order, not sorted; keys of any kind.
      {map({{str("k"), Value::Int(1)}, {str("j"), list({Value::Int(2)})}}), R"({"k": 1, "j": [2]})"},
      {map({{Value::Int(2), Value::True()}, {one, map({{Value::Float(1), Value::Null()}})}}),
       "{2: true, [1]: {1.0: null}}"},
      // The same list twice is not a cycle.
      {list({one, one}), "[[1], [1]]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(Literal(c.v), c.want);
  }
}

TEST_F(LiteralTest, Abbreviation) {
  std::string e100;  // 100 × é, two bytes each
  for (int i = 0; i < 100; ++i) e100 += "\xc3\xa9";
  const Value longStr = str(std::string(5000, 'a'));
  struct Case {
    size_t max;
    Value v;
    std::string want;
  } cases[] = {
      {16, longStr, "\"aaaaaaaaaaa\u2026\" (5000 bytes)"},
      {1, longStr, "\"\u2026\" (5000 bytes)"},
      {0, str(std::string(300, 'b')), "\"" + std::string(300, 'b') + "\""},
      // The cut falls inside the third é: two are kept.
      {10, str(e100), "\"\xc3\xa9\xc3\xa9\u2026\" (200 bytes)"},
      {12, str("\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80"), "\"\xf0\x9f\x98\x80\u2026\" (12 bytes)"},
      // Escapes count as written: \n is two bytes.
      {15, str(std::string(50, '\n')), "\"\\n\\n\\n\\n\\n\u2026\" (50 bytes)"},
      {10, ints(10000), "[0, 1, 2, \u2026 9997 more]"},
      {1, ints(3), "[\u2026 3 more]"},
      {0, ints(20), "[0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19]"},
      {12, map({{str("a"), Value::Int(1)}, {str("b"), Value::Int(2)}, {str("c"), Value::Int(3)}}),
       "{\"a\": 1, \u2026 2 more}"},
      // A string element is cut to the room left; with no room for one
      // character it is left out.
      {20, list({Value::Int(1), longStr, Value::Int(2)}), "[1, \"aaaaaaaaaaa\u2026\" (5000 bytes), \u2026 1 more]"},
      {8, list({Value::Int(1), longStr}), "[1, \u2026 1 more]"},
      // Nested containers abbreviate the same way, each closing its own.
      {12, list({list({ints(100)}), Value::Int(7)}), "[[[0, 1, 2, \u2026 97 more]], \u2026 1 more]"},
      {14, map({{str("key"), ints(50)}, {str("z"), Value::Null()}}), "{\"key\": [0, 1, \u2026 48 more], \u2026 1 more}"},
      // A list or map of which not one item fits is left out itself.
      {6, list({Value::Int(1), list({Value::Int(123)})}), "[1, \u2026 1 more]"},
      {9, map({{str("a"), Value::Int(1)}, {str("b"), map({{str("c"), Value::Int(2)}})}}), "{\"a\": 1, \u2026 1 more}"},
      // An entry whose value does not fit is left out with its key.
      {10, map({{str("a"), Value::Int(1)}, {str("b"), Value::Int(123456)}}), "{\"a\": 1, \u2026 1 more}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(Literal(c.v, {.MaxBytes = c.max}), c.want);
  }
}

TEST_F(LiteralTest, CyclesShowAMarker) {
  Value l = list({Value::Int(1)});
  l.As<ListObj>().elts().push_back(l);
  EXPECT_EQ(Literal(l), "[1, [\u2026]]");

  Value m = map({{str("a"), Value::Int(1)}});
  m.As<MapObj>().Set(str("self"), list({m}));
  EXPECT_EQ(Literal(m), "{\"a\": 1, \"self\": [{\u2026}]}");
}

TEST_F(LiteralTest, DeepNestingUsesNoRecursion) {
  constexpr int kDepth = 100000;
  Value v = list({});
  for (int i = 0; i < kDepth; ++i) v = list({v});
  EXPECT_EQ(Literal(v, {.MaxBytes = 0}), std::string(kDepth + 1, '[') + std::string(kDepth + 1, ']'));
  EXPECT_EQ(Literal(v, {.MaxBytes = 5}), "[\u2026 1 more]");
}

// CountingSource makes maps of one entry, counting those it fills.
class CountingSource final : public LazySource {
 public:
  explicit CountingSource(Heap& h) : LazySource(h.resource()), heap_(h) {}
  void FillMap(MapObj& m, uint32_t token, std::span<ContainerObj* const>) const override {
    ++filled;
    m.Set(heap_.String("id"), Value::Int(token));
  }
  Found Lookup(uint32_t, std::string_view, Value*, uint32_t*) const override { return Found::kMaterialize; }
  Value Child(uint32_t) const override { return Value::Null(); }
  void FillList(ListObj&, uint32_t) const override {}
  size_t ListSize(uint32_t) const override { return 0; }
  std::optional<bool> ListHolds(uint32_t, Value) const override { return std::nullopt; }

  mutable int filled = 0;

 private:
  Heap& heap_;
};

TEST_F(LiteralTest, ReadsOnlyTheElementsItWrites) {
  CountingSource src(heap);
  ListObj* l = heap.NewList();
  for (uint32_t i = 0; i < 100000; ++i) l->elts().push_back(Value::Ref(heap.NewLazyMap(&src, i)));
  EXPECT_EQ(Literal(Value::Ref(l), {.MaxBytes = 40}), "[{\"id\": 0}, {\"id\": 1}, {\"id\": 2}, \u2026 99997 more]");
  EXPECT_LE(src.filled, 4);
}

}  // namespace
}  // namespace kelvane::object
