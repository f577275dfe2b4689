// Time and duration inputs.

#include <charconv>
#include <cmath>
#include <limits>

#include "imports/time/internal/time.h"

namespace kelvane::imports::time::internal {

using sdk::HostKind;
using sdk::HostValue;

namespace {

// False when the range runs past the end of s, so callers may probe beyond the text without
// checking its length.
bool digits(std::string_view s, size_t at, size_t n) {
  if (at + n > s.size()) return false;
  for (size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  return true;
}

// The range must have passed digits first; nothing is checked here.
int number(std::string_view s, size_t at, size_t n) {
  int v = 0;
  for (size_t i = at; i < at + n; ++i) v = v * 10 + (s[i] - '0');
  return v;
}

Result<int64_t> parseInt(std::string_view s) {
  int64_t v = 0;
  std::string_view digitsOnly = s;
  // from_chars accepts a minus sign but no plus sign, so the plus is dropped beforehand.
  if (!digitsOnly.empty() && digitsOnly[0] == '+') digitsOnly.remove_prefix(1);
  auto [p, ec] = std::from_chars(digitsOnly.data(), digitsOnly.data() + digitsOnly.size(), v);
  // from_chars stops at the first character that is not a digit: "12x" leaves p at the x and is a
  // syntax error. For a number that is too large it still moves p past all the digits, so a clean
  // but oversized one gets through to the range error below.
  if (digitsOnly.empty() || p != digitsOnly.data() + digitsOnly.size() ||
      (ec != std::errc() && ec != std::errc::result_out_of_range)) {
    return BadInteger(s, false);
  }
  if (ec == std::errc::result_out_of_range) return BadInteger(s, true);
  return v;
}

}  // namespace

// The shape is checked by hand before absl sees the text, since absl's parser also takes forms
// such as infinite-future. The length test stands ahead of the single-character reads, which rely
// on it.
Result<Instant> ParseRfc3339(std::string_view s) {
  // 2006-01-02T15:04:05[.999999999](Z|+07:00)
  if (!digits(s, 0, 4) || s.size() < 19 || s[4] != '-' || !digits(s, 5, 2) || s[7] != '-' ||
      !digits(s, 8, 2) || s[10] != 'T' || !digits(s, 11, 2) || s[13] != ':' || !digits(s, 14, 2) ||
      s[16] != ':' || !digits(s, 17, 2)) {
    return BadTime(s, "not of the form 2006-01-02T15:04:05Z07:00");
  }
  // The date and time up to the seconds take 19 characters; from here i marks how much has been
  // read.
  size_t i = 19;
  if (i < s.size() && s[i] == '.') {
    // Counts the digits after the point. For ".25Z" n becomes 2 and i moves from 19 to 22, onto
    // the Z.
    size_t n = 0;
    while (digits(s, i + 1 + n, 1)) ++n;
    if (n == 0 || n > 9) return BadTime(s, "fraction of a second must have one to nine digits");
    i += 1 + n;
  }
  int offset = 0;
  // At the end of the text substr gives an empty view, so a time without a zone falls through to
  // the last branch.
  if (s.substr(i) == "Z") {
    ++i;
  } else if (i + 6 == s.size() && (s[i] == '+' || s[i] == '-') && digits(s, i + 1, 2) && s[i + 3] == ':' &&
             digits(s, i + 4, 2)) {
    const int h = number(s, i + 1, 2), m = number(s, i + 4, 2);
    if (h > 23 || m > 59) return BadTime(s, "offset out of range");
    // In seconds east of UTC: -05:30 gives -(5 * 3600 + 30 * 60) = -19800.
    offset = (s[i] == '-' ? -1 : 1) * (h * 3600 + m * 60);
    i += 6;
  } else {
    return BadTime(s, "missing or malformed zone offset (Z or +hh:mm)");
  }
  if (i != s.size()) return BadTime(s, "extra text after the time");
  // Seconds stop at 59 because absl would accept a leap second of 60 and carry it into the next
  // minute.
  if (number(s, 11, 2) > 23 || number(s, 14, 2) > 59 || number(s, 17, 2) > 59) {
    return BadTime(s, "time of day out of range");
  }
  absl::Time t;
  std::string err;
  // What is left for absl to refuse is the calendar, such as February 30.
  if (!absl::ParseTime(absl::RFC3339_full, absl::string_view(s.data(), s.size()), &t, &err))
    return BadTime(s, err.empty() ? "invalid date" : err);
  // absl returns just the moment, so the zone is rebuilt from the offset read above. An offset of
  // +00:00 becomes plain UTC.
  return Instant{t, offset == 0 ? absl::UTCTimeZone() : absl::FixedTimeZone(offset)};
}

Result<Instant> ParseTimeInput(const HostValue& v) {
  const HostKind k = v.kind();
  switch (k) {
    case HostKind::kNothing:
    case HostKind::kNull: return NilInput();
    case HostKind::kString: return ParseRfc3339(v.AsString());
    case HostKind::kObject:
      // A time value keeps its own zone; it is not converted to UTC.
      if (const auto* tv = dynamic_cast<const TimeValue*>(v.AsObject().get())) return tv->at();
      return UnknownFormat();
    case HostKind::kMap: {
      // The declared types decide, not the entries: a map of strings to strings is refused even if
      // it has the key.
      if (v.KeyType().kind() != HostKind::kString || v.ValueType().kind() != HostKind::kAny)
        return UnknownFormat();
      for (const sdk::HostMapEntry& e : v.AsMap()) {
        if (e.key.AsString() != "rfc3339") continue;
        if (e.value.kind() != HostKind::kString) return BadCurrentTime();
        return ParseRfc3339(e.value.AsString());
      }
      return NoCurrentTime();
    }
    case HostKind::kInt32:
    case HostKind::kInt64: return Instant{absl::FromUnixSeconds(v.AsInt()), absl::UTCTimeZone()};
    case HostKind::kUint32:
    case HostKind::kUint64:
      // Without this check the cast would turn larger values into negative seconds.
      if (v.AsUint() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return OutOfRange();
      return Instant{absl::FromUnixSeconds(static_cast<int64_t>(v.AsUint())), absl::UTCTimeZone()};
    case HostKind::kFloat32:
    case HostKind::kFloat64: {
      // Whole seconds, truncated toward zero; a float no integer can hold
      // is refused.
      const double f = std::trunc(v.AsFloat());
      // The bounds are -2^63 and 2^63, both exact as doubles; the upper one is excluded because
      // int64 ends one below it. The test is negated so that NaN, which fails both comparisons, is
      // refused as well.
      if (!(f >= -9223372036854775808.0 && f < 9223372036854775808.0)) return OutOfRange();
      return Instant{absl::FromUnixSeconds(static_cast<int64_t>(f)), absl::UTCTimeZone()};
    }
    default: return UnknownFormat();
  }
}

Result<int64_t> ParseDurationInput(const HostValue& v) {
  switch (v.kind()) {
    case HostKind::kInt32:
    case HostKind::kInt64: return v.AsInt();
    case HostKind::kUint32:
    case HostKind::kUint64: return static_cast<int64_t>(v.AsUint());
    case HostKind::kString: break;
    default: return NoDuration();
  }
  const std::string& s = v.AsString();
  // Must come before back(), which is undefined on an empty string.
  if (s.empty()) return int64_t{0};
  const char last = s.back();
  // The last letter picks the format, and ms, us and ns end in s too. "1500" is read as
  // nanoseconds, while "1h30m" goes on to the duration parser.
  if (last != 's' && last != 'm' && last != 'h') return parseInt(s);
  // Microseconds may be written with the micro sign or the Greek mu.
  std::string text = s;
  // absl knows microseconds only as "us". The replacement contains neither sign, so the inner loop
  // ends once all are rewritten.
  for (std::string_view micro : {"\u00b5s", "\u03bcs"}) {
    for (size_t at; (at = text.find(micro)) != std::string::npos;) text.replace(at, micro.size(), "us");
  }
  absl::Duration d;
  // absl turns a duration beyond its range into an infinite one, and the conversion below would
  // clamp what int64 cannot hold; both become errors here. The message quotes s, the text before
  // the rewriting.
  if (!absl::ParseDuration(text, &d) || d == absl::InfiniteDuration() || d == -absl::InfiniteDuration() ||
      d > absl::Nanoseconds(std::numeric_limits<int64_t>::max()) ||
      d < absl::Nanoseconds(std::numeric_limits<int64_t>::min())) {
    return BadDuration(s);
  }
  // For 1h30m this is 5400000000000; any part below a nanosecond is cut off.
  return absl::ToInt64Nanoseconds(d);
}

}  // namespace kelvane::imports::time::internal
