#include "lang/object/value.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "lang/object/external.h"
#include "lang/object/heap.h"

namespace kelvane::object {
namespace {

TEST(Type, Names) {
  struct Case {
    int t;
    const char* name;
  } cases[] = {
      {0, "illegal"}, {1, "undefined"}, {2, "null"},   {4, "bool"},      {6, "int"},
      {7, "float"},   {8, "string"},    {12, "list"},  {13, "map"},      {15, "rule"},
      {16, "func"},   {17, "external"}, {18, "runtime"}, {19, "module"}, {3, "type(3)"},
      {14, "type(14)"}, {20, "type(20)"}, {-1, "type(-1)"},
  };
  // Numbers without a name, such as 3, 14 and -1, must still print, as type(N).
  for (const Case& c : cases) EXPECT_EQ(TypeString(Type{c.t}), c.name);
}

TEST(Type, Classes) {
  // Comparable: bool, int, float, string; ordered: int, float, string;
  // collections: list, map.
  for (int t = -1; t <= 20; ++t) {
    SCOPED_TRACE(t);
    EXPECT_EQ(IsComparable(Type{t}), t == 4 || t == 6 || t == 7 || t == 8);
    EXPECT_EQ(IsOrdered(Type{t}), t == 6 || t == 7 || t == 8);
    EXPECT_EQ(IsCollection(Type{t}), t == 12 || t == 13);
  }
}

TEST(Value, ScalarsAndIdentity) {
  EXPECT_EQ(Value().type(), Type::kNull);
  EXPECT_TRUE(Value().IsNull());
  EXPECT_EQ(Value::True().type(), Type::kBool);
  EXPECT_TRUE(Value::Bool(true).IsTrue());
  EXPECT_TRUE(Value::Bool(false).IsFalse());
  EXPECT_TRUE(Identical(Value::Bool(1 < 2), Value::True()));
  EXPECT_FALSE(Identical(Value::True(), Value::False()));
  // Identity takes the type into account, so an int and a float of equal value differ.
  EXPECT_FALSE(Identical(Value::Int(1), Value::Float(1)));
  EXPECT_EQ(Value::Int(-7).AsInt(), -7);
  EXPECT_EQ(Value::Float(0.5).AsFloat(), 0.5);
  EXPECT_FALSE(Value::Int(1).IsHeap());

  Heap heap;
  Value a = heap.String("s"), b = heap.String("s");
  EXPECT_TRUE(a.IsHeap());
  EXPECT_EQ(a.type(), Type::kString);
  EXPECT_FALSE(Identical(a, b));  // equal strings, different cells
  // Rewrapping the same cell yields an identical value, since identity follows the cell and not
  // the handle.
  EXPECT_TRUE(Identical(a, Value::Ref(&a.As<StringObj>())));
  EXPECT_EQ(a.TryAs<ListObj>(), nullptr);
  EXPECT_NE(a.TryAs<StringObj>(), nullptr);
}

TEST(Value, ListsAreSharedAndMutableInPlace) {
  Heap heap;
  Value l = Value::Ref(heap.NewList());
  Value alias = l;
  l.As<ListObj>().elts().push_back(Value::Int(1));
  EXPECT_EQ(alias.String(), "[1]");
}

struct Probe : sdk::HostObject {
  explicit Probe(int* count) : count(count) {}
  // Writes through a caller's pointer, so the counter must outlive the heap holding the probe.
  ~Probe() override { ++*count; }
  int* count;
};

TEST(Heap, RunsDestructorsOfCellsThatOwnOutsideMemory) {
  int destroyed = 0;
  std::weak_ptr<Probe> weak;
  {
    Heap heap;
    auto probe = std::make_shared<Probe>(&destroyed);
    weak = probe;
    heap.New<RuntimeObj>(sdk::HostValue::Object(std::move(probe)));
    heap.New<ExternalFunc>([](std::span<const Value>) -> Result<sdk::HostValue> {
      return sdk::HostValue();
    });
    // A cycle and a big list are released with the heap too (ASan checks).
    ListObj* l = heap.NewList();
    l->elts().push_back(Value::Ref(l));
    for (int i = 0; i < 10000; ++i) l->elts().push_back(heap.String(std::string(100, 'x')));
    EXPECT_FALSE(weak.expired());
  }
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(destroyed, 1);
}

TEST(External, FuncAdapter) {
  ExternalFunc f([](std::span<const Value> args) -> Result<sdk::HostValue> {
    return sdk::HostValue::Int64(static_cast<int64_t>(args.size()));
  });
  std::vector<Value> args = {Value::Int(1), Value::Null()};
  Result<sdk::HostValue> r = f.Call(args);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->AsInt(), 2);
  // Each key must fail alike, the empty one included.
  for (const char* key : {"", "x", "length"}) {
    Result<sdk::HostValue> g = f.Get(key);
    ASSERT_FALSE(g.ok());
    EXPECT_EQ(g.error().Message(), "object is a function, not a map");
  }
}

}  // namespace
}  // namespace kelvane::object
