/*
 * Pins down which keys HostMapBuilder merges, keeps apart or refuses. Results are compared as
 * DebugString text, so one comparison covers the entry order, the kinds of keys and values, and
 * which value survived. It also works for NaN keys, which == could not match.
 */
#include "sdk/host_map.h"

#include <cmath>

#include <gtest/gtest.h>

namespace kelvane::sdk {
namespace {

// Expects each Set to succeed, so a key that is refused fails here as well as in the text. The
// types are any because one map mixes several kinds of key.
HostValue build(std::initializer_list<HostMapEntry> entries) {
  HostMapBuilder b;
  for (const HostMapEntry& e : entries) EXPECT_TRUE(b.Set(e.key, e.value));
  return b.Build(HostType::Any(), HostType::Any());
}

TEST(HostMapBuilder, EqualKeysCollapse) {
  const double nan = std::nan("");
  struct Case {
    HostValue got;
    std::string want;
  } cases[] = {
      // The later value stays, in the first entry's place.
      {build({{HostValue::String("a"), HostValue::Int64(1)},
              {HostValue::String("b"), HostValue::Int64(2)},
              {HostValue::String("a"), HostValue::Int64(3)}}),
       R"(map<any,any>{"a": int64(3), "b": int64(2)})"},
      // Same number, different kinds: different keys.
      {build({{HostValue::Int8(1), HostValue::Null()}, {HostValue::Int64(1), HostValue::Null()},
              {HostValue::Uint64(1), HostValue::Null()}}),
       "map<any,any>{int8(1): Null, int64(1): Null, uint64(1): Null}"},
      // Floats compare with ==: zeros collapse, NaNs never do.
      {build({{HostValue::Float64(0.0), HostValue::Int64(1)},
              {HostValue::Float64(-0.0), HostValue::Int64(2)},
              {HostValue::Float64(nan), HostValue::Int64(3)},
              {HostValue::Float64(nan), HostValue::Int64(4)}}),
       "map<any,any>{float64(0): int64(2), float64(nan): int64(3), float64(nan): int64(4)}"},
      {build({{HostValue(), HostValue::Int64(1)}, {HostValue::Null(), HostValue::Int64(2)},
              {HostValue(), HostValue::Int64(3)}, {HostValue::Bool(true), HostValue::Int64(4)}}),
       "map<any,any>{nothing: int64(3), Null: int64(2), true: int64(4)}"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got.DebugString(), c.want);
}

// The kind alone decides, so empty containers and a function with nothing to call are enough. The
// final size check shows that refused keys left no entry behind.
TEST(HostMapBuilder, RejectsKeysThatCannotKeyAMap) {
  HostMapBuilder b;
  EXPECT_FALSE(b.Set(HostValue::List(HostType::Any(), {}), HostValue()));
  EXPECT_FALSE(b.Set(HostValue::Map(HostType::Any(), HostType::Any(), {}), HostValue()));
  EXPECT_FALSE(b.Set(HostValue::Record({}), HostValue()));
  EXPECT_FALSE(b.Set(HostValue::Func({}), HostValue()));
  EXPECT_EQ(b.size(), 0u);
}

}  // namespace
}  // namespace kelvane::sdk
