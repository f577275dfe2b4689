#include "lang/object/map.h"

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lang/object/heap.h"
#include "lang/object/testing/table_source.h"

namespace kelvane::object {
namespace {

class MapTest : public ::testing::Test {
 protected:
  Value list(std::initializer_list<Value> elts) {
    ListObj* l = heap.NewList();
    l->elts().assign(elts.begin(), elts.end());
    return Value::Ref(l);
  }
  MapObj& newMap() { return *heap.NewMap(); }
  // keys lists the map's keys in entry order.
  static std::string keys(const MapObj& m) {
    std::string out;
    for (const MapEntry& e : m.entries()) out += (out.empty() ? "" : " ") + e.key.String();
    return out;
  }

  Heap heap;
};

TEST_F(MapTest, SameKey) {
  Value l = list({Value::Int(1)});
  struct Case {
    Value a, b;
    bool same;
  } cases[] = {
      {Value::Int(1), Value::Int(1), true},
      {Value::Int(1), Value::Float(1), false},  // types differ
      {Value::Int(1), heap.String("1"), false},
      {Value::Float(0.1000001), Value::Float(0.1000002), true},  // print alike
      {Value::Float(0.0), Value::Float(-0.0), false},            // 0.000000, -0.000000
      {Value::Float(std::nan("")), Value::Float(std::nan("1")), true},
      {heap.String("a"), heap.String("a"), true},
      {heap.String("a"), heap.String("b"), false},
      {Value::Null(), Value::Null(), true},
      {Value::True(), Value::False(), false},
      {heap.Undefined(), heap.Undefined(), true},
      {l, l, true},
      {l, list({Value::Int(1)}), true},  // same text
      {l, list({Value::Int(2)}), false},
      {list({}), Value::Ref(heap.NewMap()), false},
  };
  // Each pair is tried both ways round, since SameKey must not depend on the order of its
  // arguments. Both 0.1000001 and 0.1000002 print as 0.100000, which makes them one key.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a.String() + " vs " + c.b.String());
    EXPECT_EQ(SameKey(c.a, c.b), c.same);
    EXPECT_EQ(SameKey(c.b, c.a), c.same);
  }
}

TEST_F(MapTest, SetKeepsOrderAndDeleteMovesTheLastEntry) {
  MapObj& m = newMap();
  // Each value is the character code of its key, so a later read shows whether a moved entry took
  // its value along. Four entries stay below the index threshold, so this covers the scan only.
  for (const char* k : {"a", "b", "c", "d"}) m.Set(heap.String(k), Value::Int(k[0]));
  m.Set(heap.String("b"), Value::Int(0));  // replaced in place
  EXPECT_EQ(keys(m), R"("a" "b" "c" "d")");
  EXPECT_EQ(m.Get(heap.String("b"))->AsInt(), 0);

  // The entry "a" sits in slot 0 and the last one, "d", moves there: a b c d becomes d b c.
  EXPECT_TRUE(m.Delete(heap.String("a")));
  EXPECT_EQ(keys(m), R"("d" "b" "c")");
  EXPECT_FALSE(m.Delete(heap.String("a")));
  EXPECT_TRUE(m.Delete(heap.String("c")));  // the last entry: nothing moves
  EXPECT_EQ(keys(m), R"("d" "b")");
  EXPECT_EQ(m.Get(heap.String("d"))->AsInt(), 'd');
  EXPECT_FALSE(m.Get(heap.String("c")));
}

TEST_F(MapTest, ListKeysAreFoundByTheirCurrentText) {
  MapObj& m = newMap();
  for (int i = 0; i < 20; ++i) m.Set(Value::Int(i), Value::Null());  // past the scan size
  Value k = list({Value::Int(1)});
  m.Set(k, Value::True());
  k.As<ListObj>().elts().push_back(Value::Int(2));
  EXPECT_FALSE(m.Get(list({Value::Int(1)})));
  ASSERT_TRUE(m.Get(list({Value::Int(1), Value::Int(2)})));
  EXPECT_EQ(m.Find(list({Value::Int(1), Value::Int(2)})), 20u);
}

// Random operations against a plain model that scans with SameKey: the
// index (built past a few entries) must agree with it at every step.
TEST_F(MapTest, AgreesWithAScanningModel) {
  std::vector<Value> pool;
  // The pool repeats keys on purpose: 0 to 4 occur twice, and "a" to "c" come as separate cells
  // with equal text. The float 1.0 must stay apart from the integer 1.
  for (int i = 0; i < 30; ++i) pool.push_back(Value::Int(i % 25));
  for (int i = 0; i < 15; ++i) pool.push_back(heap.String(std::string(1, 'a' + i % 12)));
  for (double f : {0.5, 0.1000001, 0.1000002, 0.0, -0.0, 1.0}) pool.push_back(Value::Float(f));
  for (Value v : {Value::Null(), Value::True(), Value::False(), heap.Undefined(),
                  list({}), list({Value::Int(3)}), list({Value::Int(3)})}) {
    pool.push_back(v);
  }

  // A fixed seed gives the same sequence on every run, so a failing step can be reproduced.
  std::mt19937 rng(7);
  MapObj& m = newMap();
  std::vector<MapEntry> model;
  auto modelFind = [&](Value k) -> int {
    for (size_t i = 0; i < model.size(); ++i) {
      if (SameKey(model[i].key, k)) return static_cast<int>(i);
    }
    return -1;
  };
  for (int step = 0; step < 4000; ++step) {
    Value k = pool[rng() % pool.size()];
    Value v = Value::Int(step);
    if (rng() % 3 == 0) {
      int i = modelFind(k);
      if (i >= 0) {
        // Mirrors Delete, where the last entry fills the gap; the slots compared below would
        // differ otherwise.
        model[i] = model.back();
        model.pop_back();
      }
      ASSERT_EQ(m.Delete(k), i >= 0) << "step " << step;
    } else {
      int i = modelFind(k);
      if (i >= 0) {
        // Only the value changes. Setting 0.1000002 over an entry made with 0.1000001 keeps the
        // first key, and the Identical check on keys below depends on that.
        model[i].value = v;
      } else {
        model.push_back({k, v});
      }
      m.Set(k, v);
    }
    // Equal sizes must be established first, as the loop below indexes both sequences by the
    // model's size.
    ASSERT_EQ(m.size(), model.size()) << "step " << step;
    for (size_t i = 0; i < model.size(); ++i) {
      ASSERT_TRUE(Identical(m.entries()[i].key, model[i].key)) << "step " << step;
      ASSERT_TRUE(Identical(m.entries()[i].value, model[i].value)) << "step " << step;
    }
    // Querying the whole pool, absent keys included, catches an index entry that outlived its key
    // or still names the slot an entry was moved from.
    for (Value q : pool) {
      int want = modelFind(q);
      std::optional<size_t> got = m.Find(q);
      ASSERT_EQ(got.has_value() ? static_cast<int>(*got) : -1, want)
          << "step " << step << " key " << q.String();
    }
  }
}

using testing::TableSource;

TEST_F(MapTest, LazyMapAnswersKeysBeforeFillingItself) {
  TableSource src(heap);
  MapObj& m = *heap.NewLazyMap(&src, TableSource::kMap);
  EXPECT_EQ(m.GetString("s")->String(), R"("text")");
  EXPECT_TRUE(m.HasString("n"));
  EXPECT_FALSE(m.HasString("x"));
  EXPECT_FALSE(m.GetString("x"));
  EXPECT_FALSE(m.Get(Value::Int(1)));  // not a string key: fills the map
  EXPECT_EQ(src.filledMaps, 1);
  EXPECT_FALSE(m.lazy());

  MapObj& n = *heap.NewLazyMap(&src, TableSource::kMap);
  const Value list = *n.GetString("l");
  EXPECT_TRUE(Identical(*n.Get(heap.String("l")), list)) << "a list read twice is one list";
  EXPECT_TRUE(n.lazy());
  EXPECT_EQ(keys(n), R"("s" "l" "n")");  // filling keeps the source's order
  EXPECT_TRUE(Identical(n.entries()[1].value, list)) << "and the list handed out";
  EXPECT_FALSE(n.lazy());
}

TEST_F(MapTest, EveryUseOfALazyMapFillsItFirst) {
  TableSource src(heap);
  auto fresh = [&] { return heap.NewLazyMap(&src, TableSource::kMap); };
  uint32_t gen;
  std::function<void(MapObj&)> uses[] = {
      [](MapObj& m) { EXPECT_EQ(m.size(), 3u); },
      [](MapObj& m) { EXPECT_FALSE(m.empty()); },
      [](MapObj& m) { EXPECT_EQ(m.entries().size(), 3u); },
      [&](MapObj& m) { EXPECT_EQ(m.Pin(gen).size(), 3u); },
      [&](MapObj& m) { EXPECT_EQ(m.Find(heap.String("n")), std::optional<size_t>(2)); },
      [&](MapObj& m) { m.Set(heap.String("x"), Value::Null()); EXPECT_EQ(m.size(), 4u); },
      [&](MapObj& m) { m.Append(heap.String("s"), Value::Null()); EXPECT_EQ(m.size(), 4u); },
      [&](MapObj& m) { EXPECT_TRUE(m.Delete(heap.String("s"))); EXPECT_EQ(keys(m), R"("n" "l")"); },
  };
  for (auto& use : uses) {
    MapObj* m = fresh();
    use(*m);
    EXPECT_FALSE(m->lazy());
  }
  EXPECT_EQ(src.filledMaps, 8);

  // A source may ask to be filled instead of answering a key.
  MapObj& big = *heap.NewLazyMap(&src, TableSource::kBig);
  EXPECT_EQ(big.GetString("n")->AsInt(), 1);
  EXPECT_FALSE(big.lazy());
}

}  // namespace
}  // namespace kelvane::object
