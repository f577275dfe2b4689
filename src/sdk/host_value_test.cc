/*
 * Checks host values mostly through DebugString, so that one string comparison covers kind, width,
 * payload and nesting together. Separate checks cover what the text can't show: copies that share
 * one payload, type equality by structure, and an object that comes back out of a HostValue as the
 * same pointer. The last test turns to GetReq, whose default deadline is the first instant of year
 * 1 and whose Args decide whether it is a call.
 */
#include "sdk/host_value.h"

#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include "sdk/import.h"

namespace kelvane::sdk {
namespace {

// Most cases sit at the end of their range, where a wrong width or sign changes the text: 255 read
// as a signed 8-bit number would print -1.
TEST(HostValue, IntegersKeepWidthAndValue) {
  struct Case {
    HostValue v;
    std::string want;
  } cases[] = {
      {HostValue::Int8(-128), "int8(-128)"},
      {HostValue::Int16(std::numeric_limits<int16_t>::max()), "int16(32767)"},
      {HostValue::Int32(-5), "int32(-5)"},
      {HostValue::Int64(std::numeric_limits<int64_t>::min()), "int64(-9223372036854775808)"},
      {HostValue::Uint8(255), "uint8(255)"},
      {HostValue::Uint16(65535), "uint16(65535)"},
      {HostValue::Uint32(4294967295u), "uint32(4294967295)"},
      {HostValue::Uint64(std::numeric_limits<uint64_t>::max()), "uint64(18446744073709551615)"},
      {HostValue::Float32(0.1f), "float32(0.1)"},
      {HostValue::Float64(0.1), "float64(0.1)"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.v.DebugString(), c.want);
  EXPECT_EQ(HostValue::Int8(-1).AsInt(), -1);
  EXPECT_EQ(HostValue::Uint8(200).AsUint(), 200u);
  // Comparing with plain 0.1 would fail: the nearest float is about 0.10000000149, and widening
  // keeps that difference even though DebugString prints 0.1.
  EXPECT_EQ(HostValue::Float32(0.1f).AsFloat(), static_cast<double>(0.1f));  // widened exactly
}

TEST(HostValue, Composites) {
  HostValue list = HostValue::List(HostType::Of(HostKind::kString),
                                   {HostValue::String("a"), HostValue::String("b")});
  HostValue copy = list;
  EXPECT_EQ(&copy.AsList(), &list.AsList());  // copies share the payload
  EXPECT_EQ(copy.DebugString(), R"(list<string>["a" "b"])");

  HostValue m = HostValue::Map(HostType::Of(HostKind::kString), HostType::Any(),
                               {{HostValue::String("k"), HostValue::Null()},
                                {HostValue::String("l"), list}});
  // The Null marker prints as Null, while a default HostValue prints as nothing, as in the record
  // below.
  EXPECT_EQ(m.DebugString(), R"(map<string,any>{"k": Null, "l": list<string>["a" "b"]})");

  HostValue r = HostValue::Record({{.name = "Name", .tag = {}, .value = HostValue::String("x")},
                                   {.name = "Size", .tag = "size", .isPrivate = false, .value = HostValue::Int64(1)},
                                   {.name = "secret", .tag = {}, .isPrivate = true, .value = HostValue()}});
  // A tag goes before the field name with a slash, and a field with an empty tag shows its name
  // alone.
  EXPECT_EQ(r.DebugString(), R"(record{Name: "x", size/Size: int64(1), private secret: nothing})");

  EXPECT_EQ(HostValue::Ref(HostValue::Int64(1)).DebugString(), "&int64(1)");
  EXPECT_EQ(HostValue::NilRef().RefTarget(), nullptr);
  // A null pointer gives the nothing value, not an object without a target.
  EXPECT_TRUE(HostValue::Object(nullptr).IsNothing());
  EXPECT_EQ(HostType::MapOf(HostType::Of(HostKind::kString), HostType::ListOf(HostType::Any())),
            HostType::MapOf(HostType::Of(HostKind::kString), HostType::ListOf(HostType::Any())));
  EXPECT_EQ(HostType::RefTo(HostType::Of(HostKind::kNull)).String(), "ref<null>");
  EXPECT_FALSE(HostType::ListOf(HostType::Any()) == HostType::ListOf(HostType::Of(HostKind::kInt64)));
}

struct Thing : HostObject {
  std::string KindName() const override { return "thing"; }
};

TEST(HostValue, ObjectsPassThroughByIdentity) {
  auto t = std::make_shared<Thing>();
  HostValue v = HostValue::Object(t);
  EXPECT_EQ(v.AsObject(), t);
  // The concrete type is still reachable behind the HostObject pointer.
  EXPECT_NE(dynamic_cast<Thing*>(v.AsObject().get()), nullptr);
  EXPECT_EQ(v.DebugString(), "object(thing)");
}

TEST(GetReq, ZeroDeadlineAndCall) {
  GetReq req;
  EXPECT_EQ(absl::ToUnixSeconds(req.ExecDeadline), -62135596800);
  // Checks the same instant as a calendar date, so the bare number of seconds above is confirmed
  // independently.
  EXPECT_EQ(absl::ToCivilSecond(req.ExecDeadline, absl::UTCTimeZone()),
            absl::CivilSecond(1, 1, 1, 0, 0, 0));
  EXPECT_FALSE(req.Call());
  req.Args.emplace();  // an empty but present list is a call
  EXPECT_TRUE(req.Call());
}

}  // namespace
}  // namespace kelvane::sdk
