#include "base/json_writer.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace kelvane::json {
namespace {

// The cases sit on both sides of each switch of form: 1e-6 and 1e20 are plain, 1e-7 and 1e21 take
// an exponent.
TEST(JsonWriter, Numbers) {
  struct Case {
    double in;
    std::string_view want;
  } cases[] = {
      {0, "0"},           {2, "2"},         {-1.5, "-1.5"},         {0.1, "0.1"},
      {1e-6, "0.000001"}, {1e-7, "1e-7"},   {1e20, "100000000000000000000"},
      {1e21, "1e+21"},    {-1.5e300, "-1.5e+300"}, {123456789.125, "123456789.125"},
      {5e-324, "5e-324"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_FALSE(AppendNumber(out, c.in));
    EXPECT_EQ(out, c.want);
  }
  for (auto [f, want] : {std::pair{std::nan(""), "NaN"}, {INFINITY, "+Inf"}, {-INFINITY, "-Inf"}}) {
    std::string out;
    EXPECT_EQ(AppendNumber(out, f).Message(), std::string("json: unsupported value: ") + want);
    EXPECT_EQ(out, "");
  }
}

TEST(JsonWriter, Strings) {
  struct Case {
    std::string_view in, want;
  } cases[] = {
      {"plain", R"("plain")"},
      {"a<b>&c", R"("a\u003cb\u003e\u0026c")"},
      {"q\"\\/", R"("q\"\\/")"},
      {"\b\f\n\r\t\x01\x7f", R"("\b\f\n\r\t\u0001)" "\x7f\""},
      {"é\u2028\u2029😀", "\"é\\u2028\\u2029😀\""},
      {"a\xff" "b\xc3", R"("a\ufffdb\ufffd")"},
  };
  for (const Case& c : cases) {
    std::string out;
    AppendString(out, c.in);
    EXPECT_EQ(out, c.want);
  }
}

// Keys are written as b, a<, empty, c and come out as empty, a<, b, c; sorting uses the raw key,
// before < is escaped.
TEST(JsonWriter, SortsMembersAndNests) {
  Writer w;
  w.BeginObject();
  w.Key("b");
  w.BeginArray();
  w.Int(1);
  w.BeginObject();
  w.Key("z");
  w.Null();
  w.Key("y");
  w.Bool(true);
  w.EndObject();
  w.BeginArray();
  w.EndArray();
  w.EndArray();
  w.Key("a<");
  w.String("x");
  w.Key("");
  w.Number(0.5);
  w.Key("c");
  w.BeginObject();
  w.EndObject();
  w.EndObject();
  Result<std::string> r = w.Finish();
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, R"({"":0.5,"a\u003c":"x","b":[1,{"y":true,"z":null},[]],"c":{}})");
}

TEST(JsonWriter, FirstFailureSticks) {
  Writer w;
  w.BeginArray();
  w.Number(std::nan(""));
  w.Fail(Error::New("later"));
  w.Int(1);
  w.EndArray();
  EXPECT_EQ(w.Finish().error().Message(), "json: unsupported value: NaN");
}

}  // namespace
}  // namespace kelvane::json

namespace kelvane::json {
namespace {

// doc writes one document with nested objects and arrays, keys in order
// unless shuffled, strings written whole and in pieces.
void doc(Writer& w, bool shuffled) {
  w.BeginObject();
  w.Key(shuffled ? "z" : "a");
  w.BeginArray();
  for (int i = 0; i < 5000; ++i) {
    w.BeginObject();
    w.Key("i");
    w.Int(i);
    w.Key("s");
    w.BeginString();
    w.StringPiece("x<");
    w.StringPiece("\xC3\xA9\"");
    w.EndString();
    w.EndObject();
  }
  w.EndArray();
  w.Key(shuffled ? "a" : "z");
  w.String("end");
  w.EndObject();
}

TEST(JsonWriter, StreamsTheSameBytes) {
  Writer buffered;
  doc(buffered, false);
  const Result<std::string> want = buffered.Finish();
  ASSERT_TRUE(want.ok());
  EXPECT_EQ(want->substr(0, 32), R"({"a":[{"i":0,"s":"x\u003cé\""},)");

  std::string streamed;
  io::StringSink sink(streamed);
  Writer w(&sink);
  doc(w, false);
  const Result<std::string> rest = w.Finish();
  ASSERT_TRUE(rest.ok());
  EXPECT_EQ(*rest, "");
  EXPECT_EQ(streamed, *want);

  // Buffered, keys out of order are sorted; streamed, they are a failure.
  Writer sorted;
  doc(sorted, true);
  const Result<std::string> resorted = sorted.Finish();
  ASSERT_TRUE(resorted.ok());
  EXPECT_TRUE(resorted->starts_with(R"({"a":"end","z":[{"i":0,)")) << resorted->substr(0, 40);
  std::string lost;
  io::StringSink lostSink(lost);
  Writer bad(&lostSink);
  doc(bad, true);
  EXPECT_EQ(bad.Finish().error().Message(), "json: key a out of order in a streamed document");
}

}  // namespace
}  // namespace kelvane::json
