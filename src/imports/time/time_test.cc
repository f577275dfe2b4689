#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include <gtest/gtest.h>

#include "base/text.h"
#include "imports/time/import.h"
#include "sdk/framework/testing.h"
#include "sdk/host_map.h"

namespace kelvane::imports::time {
namespace {

using sdk::HostKind;
using sdk::HostType;
using sdk::HostValue;
using sdk::framework::testing::Get;

HostValue s(std::string v) { return HostValue::String(std::move(v)); }

// Builds a map from string keys to values of any kind. The declared value type matters: a case in
// Functions has a map declared with string values refused as a time.
HostValue config(std::vector<std::pair<std::string, HostValue>> entries) {
  sdk::HostMapBuilder b;
  for (auto& [k, v] : entries) b.Set(s(k), v);
  return b.Build(HostType::Of(HostKind::kString), HostType::Any());
}

// Makes a configured import. An empty zone leaves the timezone key out altogether instead of
// passing an empty name. A failing Configure is reported by EXPECT, which still lets the caller go
// on with the import.
std::shared_ptr<sdk::Import> at(HostValue reference, std::string zone = "") {
  auto imp = New();
  std::vector<std::pair<std::string, HostValue>> c = {{"reference", std::move(reference)}};
  if (!zone.empty()) c.emplace_back("timezone", s(zone));
  Error err = imp->Configure(config(c));
  EXPECT_FALSE(err) << err.Message();
  return imp;
}

using Args = std::optional<std::vector<HostValue>>;
// With an argument list Get calls a function; with none it reads a field.
Args args(HostValue v) { return std::vector<HostValue>{std::move(v)}; }

TEST(Time, FieldsOfAFixedNow) {
  // 2019-01-02 was a Wednesday, so weekday is 3 counting from Sunday as 0, and unix_nano is unix
  // times 10^9. The single key "hour" is a length of time in nanoseconds (3600 * 10^9), whereas
  // "now", "hour" is the hour of the day.
  auto imp = at(s("2019-01-02T03:04:05Z"));
  struct Case {
    std::vector<std::string> keys;
    std::string want;
  } cases[] = {
      {{"now", "year"}, "int64(2019)"},
      {{"now", "month"}, "int64(1)"},
      {{"now", "month_name"}, R"("January")"},
      {{"now", "day"}, "int64(2)"},
      {{"now", "hour"}, "int64(3)"},
      {{"now", "minute"}, "int64(4)"},
      {{"now", "second"}, "int64(5)"},
      {{"now", "weekday"}, "int64(3)"},
      {{"now", "weekday_name"}, R"("Wednesday")"},
      {{"now", "unix"}, "int64(1546398245)"},
      {{"now", "unix_nano"}, "int64(1546398245000000000)"},
      {{"now", "zone"}, "int64(0)"},
      {{"now", "zone_string"}, R"("+00:00")"},
      {{"hour"}, "int64(3600000000000)"},
      {{"nanosecond"}, "int64(1)"},
      {{"now"},
       R"(map<string,any>{"day": int64(2), "hour": int64(3), "minute": int64(4), "month": int64(1), )"
       R"("month_name": "January", "second": int64(5), "weekday": int64(3), "weekday_name": "Wednesday", )"
       R"("year": int64(2019), "unix": int64(1546398245), "unix_nano": int64(1546398245000000000), )"
       R"("zone": int64(0), "zone_string": "+00:00", "rfc3339": "2019-01-02T03:04:05Z"})"},
      {{"foo"}, R"(error: error retrieving key "foo": unsupported field: foo)"},
      {{"now", "foo"}, R"(error: error retrieving key "now.foo": unsupported field: foo)"},
      {{"load"}, R"(error: error retrieving key "load": unsupported field: load)"},
  };
  // The whole string is compared, so the map case also fixes the order of the entries, with
  // rfc3339 last.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.keys));
    EXPECT_EQ(Get(*imp, c.keys), c.want);
  }
}

TEST(Time, ReferencesAndZones) {
  EXPECT_EQ(Get(*at(HostValue::Int64(0)), {"now", "year"}), "int64(1970)");
  // Numbers are seconds since the epoch and a fraction is cut towards zero: -1.9 gives -1, where
  // rounding down would give -2.
  EXPECT_EQ(Get(*at(HostValue::Float64(1.9)), {"now", "unix"}), "int64(1)");
  EXPECT_EQ(Get(*at(HostValue::Float64(-1.9)), {"now", "unix"}), "int64(-1)");
  // New York is five hours behind UTC in January, so 03:04:05Z on the 2nd is 22:04:05 on the 1st:
  // the zone changes the day as well as the hour.
  auto ny = at(s("2019-01-02T03:04:05Z"), "America/New_York");
  EXPECT_EQ(Get(*ny, {"now", "hour"}), "int64(22)");
  EXPECT_EQ(Get(*ny, {"now", "day"}), "int64(1)");
  EXPECT_EQ(Get(*ny, {"now", "zone_string"}), R"("-05:00")");
  // "rfc3339" is in the map form, and no field.
  EXPECT_NE(Get(*ny, {"now"}).find(R"("rfc3339": "2019-01-01T22:04:05-05:00")"), std::string::npos);
  EXPECT_EQ(Get(*ny, {"now", "rfc3339"}), R"(error: error retrieving key "now.rfc3339": unsupported field: rfc3339)");
  // A reference keeps its offset; fractions keep their digits.
  auto off = at(s("2019-06-30T23:59:59.1200+05:30"));
  // 5 * 3600 + 30 * 60 = 19800 seconds.
  EXPECT_EQ(Get(*off, {"now", "zone"}), "int64(19800)");
  EXPECT_NE(Get(*off, {"now"}).find(R"("rfc3339": "2019-06-30T23:59:59.12+05:30")"), std::string::npos);
  // The instant is -9246096000 seconds. Times 10^9 that lies below the smallest int64, about -9.22
  // * 10^18, and adding 2^64 gives the positive number expected here.
  EXPECT_EQ(Get(*at(s("1677-01-01T00:00:00Z")), {"now", "unix_nano"}), "int64(9200648073709551616)");  // wraps

  auto bad = New();
  // Each failing map holds a single key, so its message can come only from that key. The same
  // import takes the second Configure after the first has failed.
  EXPECT_EQ(bad->Configure(config({{"timezone", s("Nowhere/Atlantis")}})).Message(),
            R"(Error loading default location "Nowhere/Atlantis": unknown time zone Nowhere/Atlantis)");
  EXPECT_EQ(bad->Configure(config({{"reference", HostValue::Bool(true)}})).Message(), "unknown time format");
  EXPECT_FALSE(New()->Configure(config({{"timezone", HostValue::Int64(1)}})));  // not a string: ignored

  // Without a reference now is the clock's, in UTC.
  auto clock = New();
  // A null configuration is accepted. ASSERT ends the test otherwise, since the lookup below needs
  // a configured import.
  ASSERT_FALSE(clock->Configure(HostValue()));
  EXPECT_EQ(Get(*clock, {"now", "zone_string"}), R"("+00:00")");
}

// A zone name is a file name; one that names a FIFO is not a zone, and
// loading it must not wait for a writer.
TEST(Time, TimezoneNamingAFifoIsAnUnknownZone) {
  const std::string fifo = testing::TempDir() + "/time_test_fifo_" + std::to_string(getpid());
  unlink(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  auto configured = std::async(std::launch::async, [&] { return New()->Configure(config({{"timezone", s(fifo)}})); });
  if (configured.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    ADD_FAILURE() << "loading the zone blocked";
    const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);  // lets the reader go
    if (fd >= 0) close(fd);
  }
  const Error err = configured.get();
  unlink(fifo.c_str());
  EXPECT_EQ(err.Message(), "Error loading default location " + text::Quote(fifo) + ": unknown time zone " + fifo);
}

TEST(Time, Functions) {
  auto imp = at(s("2019-01-02T03:04:05Z"));
  // This is 1999-12-31T23:00:00Z. In a map argument rfc3339 is the entry that counts: the case
  // below with only a year fails with "could not find current time".
  const HostValue t2000 = config({{"rfc3339", s("2000-01-01T00:00:00+01:00")}, {"year", HostValue::Int64(1999)}});
  // An integer given to add is in nanoseconds, so 3600000000000 moves hour 3 to 4, and "1h30m"
  // moves 03:04 to 04:34. One microsecond before 03:04:05 is still minute 4. The span back to year
  // 1 is far more than the 292 or so years that int64 nanoseconds can hold, so sub stops at the
  // largest int64. equal compares instants: 04:04:05+01:00 is 03:04:05Z.
  struct Case {
    std::vector<std::string> keys;
    HostValue arg;
    std::string want;
  } cases[] = {
      {{"now", "add"}, HostValue::Int64(3600000000000), R"(map<string,any>{"day": int64(2), "hour": int64(4), )"},
      {{"now", "add"}, s("1h30m"), R"(map<string,any>{"day": int64(2), "hour": int64(4), "minute": int64(34), )"},
      {{"now", "add"}, s("-1µs"), R"(map<string,any>{"day": int64(2), "hour": int64(3), "minute": int64(4), )"},
      {{"now", "add"}, s(""), R"(map<string,any>{"day": int64(2), "hour": int64(3), "minute": int64(4), )"},
      {{"now", "add"}, HostValue::Float64(1.5),
       R"(error: error calling function "now.add": could not parse duration from input)"},
      {{"now", "add"}, s("1x"), R"(error: error calling function "now.add": parsing "1x": invalid syntax)"},
      {{"now", "add"}, s("1y2s"), R"(error: error calling function "now.add": time: invalid duration "1y2s")"},
      {{"now", "add"}, s("9999999999h"), R"(error: error calling function "now.add": time: invalid duration "9999999999h")"},
      {{"now", "sub"}, s("2019-01-02T03:04:04Z"), "int64(1000000000)"},
      {{"now", "sub"}, s("0001-01-01T00:00:00Z"), "int64(9223372036854775807)"},
      {{"now", "before"}, s("2100-01-01T00:00:00Z"), "true"},
      {{"now", "after"}, t2000, "true"},
      {{"now", "equal"}, s("2019-01-02T04:04:05+01:00"), "true"},
      {{"now", "after"}, config({{"rfc3339", HostValue::Int64(1)}}),
       R"(error: error calling function "now.after": incorrect time format for current time)"},
      {{"now", "after"}, config({{"year", HostValue::Int64(1)}}),
       R"(error: error calling function "now.after": could not find current time)"},
      {{"now", "after"}, HostValue::Map(HostType::Of(HostKind::kString), HostType::Of(HostKind::kString),
                                        {{s("rfc3339"), s("2000-01-01T00:00:00Z")}}),
       R"(error: error calling function "now.after": unknown time format)"},
      {{"load"}, HostValue(), R"(error: error calling function "load": nil input to time parser)"},
      {{"load"}, HostValue::Bool(true), R"(error: error calling function "load": unknown time format)"},
      {{"load"}, HostValue::Float64(1e300), R"(error: error calling function "load": time value out of range)"},
      {{"load"}, s("2019-01-02"),
       R"(error: error calling function "load": parsing time "2019-01-02" as RFC 3339: not of the form 2006-01-02T15:04:05Z07:00)"},
      {{"load"}, s("2019-01-02T03:04:05"),
       R"(error: error calling function "load": parsing time "2019-01-02T03:04:05" as RFC 3339: missing or malformed zone offset (Z or +hh:mm))"},
      {{"load"}, s("2019-02-30T03:04:05Z"),
       R"(error: error calling function "load": parsing time "2019-02-30T03:04:05Z" as RFC 3339: Out-of-range field)"},
      {{"load"}, s("2019-01-02T03:04:60Z"),
       R"(error: error calling function "load": parsing time "2019-01-02T03:04:60Z" as RFC 3339: time of day out of range)"},
      {{"now", "foo"}, HostValue(), R"(error: error calling function "now.foo": function call unsupported)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.keys) + " " + c.arg.DebugString());
    const std::string got = Get(*imp, c.keys, args(c.arg));
    // A want that begins with map< is only the start of the expected text, as add returns a whole
    // time value; other results are compared in full.
    if (c.want.starts_with("map<")) {
      EXPECT_TRUE(got.starts_with(c.want)) << got;
    } else {
      EXPECT_EQ(got, c.want);
    }
  }
  // An integer time is in seconds, unlike an integer duration: 1546398245 is the reference itself,
  // so nothing is left.
  EXPECT_EQ(Get(*imp, {"now", "sub"}, args(HostValue::Int64(1546398245))), "int64(0)");
}

TEST(Time, OneNamespacePerEvaluation) {
  // Without a reference, an evaluation with a deadline keeps its now.
  auto imp = New();
  ASSERT_FALSE(imp->Configure(HostValue()));
  // An hour ahead, so that the deadline does not pass while the test runs.
  const absl::Time deadline = absl::Now() + absl::Hours(1);
  const std::string first = Get(*imp, {"now", "unix_nano"}, std::nullopt, 7, deadline);
  // After the pause a second clock reading would differ, so equal results below mean that now was
  // kept.
  absl::SleepFor(absl::Milliseconds(2));
  EXPECT_EQ(Get(*imp, {"now", "unix_nano"}, std::nullopt, 7, deadline), first);
  // With 8 in place of 7 the lookup gets a now of its own, later than the first.
  EXPECT_NE(Get(*imp, {"now", "unix_nano"}, std::nullopt, 8, deadline), first);
}

}  // namespace
}  // namespace kelvane::imports::time
