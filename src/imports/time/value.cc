// Time values: calendar fields, functions and the map form.

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "imports/time/internal/time.h"
#include "sdk/framework/func.h"
#include "sdk/framework/map.h"

namespace kelvane::imports::time::internal {

using sdk::HostValue;

namespace {

// Indexed by month() - 1, because civil months run from 1 to 12.
constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
// Indexed by the result of weekday(), so Sunday must stay first.
constexpr const char* kWeekdays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                     "Thursday", "Friday", "Saturday"};

// The field keys, in the order the map form is built; the map form adds
// "rfc3339", which is no field.
const std::vector<std::string> kFieldKeys = {"day",       "hour",    "minute",       "month",  "month_name",
                                             "second",    "weekday", "weekday_name", "year",   "unix",
                                             "unix_nano", "zone",    "zone_string"};

// weekday counts from Sunday, 0 to 6.
int weekday(absl::CivilSecond cs) {
  // Each day is mapped by name, so the numbers do not rest on the values of absl's enum.
  switch (absl::GetWeekday(absl::CivilDay(cs))) {
    case absl::Weekday::sunday: return 0;
    case absl::Weekday::monday: return 1;
    case absl::Weekday::tuesday: return 2;
    case absl::Weekday::wednesday: return 3;
    case absl::Weekday::thursday: return 4;
    case absl::Weekday::friday: return 5;
    case absl::Weekday::saturday: return 6;
  }
  return 0;
}

// The sign is written apart and the digits come from the absolute value, so -5400 gives "-01:30"
// and not a second minus in the minutes. 19800 gives 5 and 1800 / 60 = 30, "+05:30". Seconds of an
// offset are dropped, and zero counts as positive.
std::string zoneString(int offset) {
  const int a = std::abs(offset);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%s%02d:%02d", offset < 0 ? "-" : "+", a / 3600, a % 3600 / 60);
  return buf;
}

// rfc3339 writes the instant with up to nine digits of fraction, trailing
// zeros dropped, and Z for a zero offset.
std::string rfc3339(const Instant& at) {
  // A zone whose offset happens to be zero at this instant gets the Z too, not just UTC.
  std::string s = absl::FormatTime(absl::RFC3339_full, at.t, at.zone);
  if (s.ends_with("+00:00")) s.replace(s.size() - 6, 6, "Z");
  return s;
}

// unixNano is the instant in nanoseconds since the epoch, wrapping outside
// the 64-bit range.
int64_t unixNano(absl::Time t) {
  // Seconds are rounded down, so ns is never negative: half a second before the epoch is sec -1
  // and ns 500000000, which add up to -500000000.
  const int64_t sec = absl::ToUnixSeconds(t);
  const int64_t ns = absl::ToInt64Nanoseconds(t - absl::FromUnixSeconds(sec));
  // The arithmetic is unsigned because overflow of signed integers is undefined, while unsigned
  // values wrap modulo 2^64.
  return static_cast<int64_t>(static_cast<uint64_t>(sec) * 1000000000u + static_cast<uint64_t>(ns));
}

// Gives a new time value and leaves the old one as it was. The zone is carried over, so the
// result's calendar fields are read in the same zone.
Result<HostValue> add(const Instant& at, const HostValue& d) {
  Result<int64_t> ns = ParseDurationInput(d);
  if (!ns.ok()) return ns.error();
  return NewTimeValue({at.t + absl::Nanoseconds(*ns), at.zone});
}

// The result is at minus other in nanoseconds, positive when other is the earlier one.
Result<HostValue> sub(const Instant& at, const HostValue& other) {
  Result<Instant> u = ParseTimeInput(other);
  if (!u.ok()) return u.error();
  const absl::Duration d = at.t - u->t;
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max(), kMin = std::numeric_limits<int64_t>::min();
  // A difference beyond the int64 range, about 292 years either way, stops at the nearest limit
  // instead of wrapping as unixNano does.
  if (d >= absl::Nanoseconds(kMax)) return HostValue::Int64(kMax);
  if (d <= absl::Nanoseconds(kMin)) return HostValue::Int64(kMin);
  return HostValue::Int64(absl::ToInt64Nanoseconds(d));
}

// Makes a function value that parses its argument on each call and applies cmp to the two
// instants; zones play no part. An argument that is no time gives an error, not false. The instant
// is captured by value, so the function does not depend on the object it came from.
template <class Cmp>
HostValue compare(const Instant& at, Cmp cmp) {
  return sdk::framework::MakeFunc([at, cmp](const HostValue& other) -> Result<bool> {
    Result<Instant> u = ParseTimeInput(other);
    if (!u.ok()) return u.error();
    return cmp(at.t, u->t);
  });
}

}  // namespace

HostValue NewTimeValue(Instant at) { return HostValue::Object(std::make_shared<TimeValue>(at)); }

// Fields are worked out from the instant on each lookup. zone.At gives the offset in force at that
// instant, so daylight saving is followed; unix and unix_nano do not depend on the zone. A new
// field must also go into kFieldKeys to show up in the map form.
Result<HostValue> TimeValue::Get(std::string_view key) {
  const absl::TimeZone::CivilInfo ci = at_.zone.At(at_.t);
  const absl::CivilSecond cs = ci.cs;
  if (key == "year") return HostValue::Int64(cs.year());
  if (key == "month") return HostValue::Int64(cs.month());
  if (key == "month_name") return HostValue::String(kMonths[cs.month() - 1]);
  if (key == "day") return HostValue::Int64(cs.day());
  if (key == "hour") return HostValue::Int64(cs.hour());
  if (key == "minute") return HostValue::Int64(cs.minute());
  if (key == "second") return HostValue::Int64(cs.second());
  if (key == "weekday") return HostValue::Int64(weekday(cs));
  if (key == "weekday_name") return HostValue::String(kWeekdays[weekday(cs)]);
  if (key == "unix") return HostValue::Int64(absl::ToUnixSeconds(at_.t));
  if (key == "unix_nano") return HostValue::Int64(unixNano(at_.t));
  if (key == "zone") return HostValue::Int64(ci.offset);
  if (key == "zone_string") return HostValue::String(zoneString(ci.offset));
  return UnsupportedField(key);
}

// The lambdas capture a copy of the instant rather than this, so a function may outlive the
// object. An unknown key gives a null value, which the caller sees as "function call unsupported".
HostValue TimeValue::Func(std::string_view key) {
  const Instant at = at_;
  if (key == "add") return sdk::framework::MakeFunc([at](const HostValue& d) { return add(at, d); });
  if (key == "sub") return sdk::framework::MakeFunc([at](const HostValue& u) { return sub(at, u); });
  if (key == "before") return compare(at, [](absl::Time a, absl::Time b) { return a < b; });
  if (key == "after") return compare(at, [](absl::Time a, absl::Time b) { return a > b; });
  if (key == "equal") return compare(at, [](absl::Time a, absl::Time b) { return a == b; });
  return HostValue();
}

Result<HostValue> TimeValue::AsMap() {
  Result<HostValue> fields = sdk::framework::MapFromKeys(*this, kFieldKeys);
  if (!fields.ok()) return fields;
  // The entries are taken into a local vector so that rfc3339 can be added at the end; the map is
  // then rebuilt with the same key and value types.
  std::vector<sdk::HostMapEntry> entries = fields->AsMap();
  entries.push_back({HostValue::String("rfc3339"), HostValue::String(rfc3339(at_))});
  return HostValue::Map(fields->KeyType(), fields->ValueType(), std::move(entries));
}

}  // namespace kelvane::imports::time::internal
