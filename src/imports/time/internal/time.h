#ifndef KELVANE_IMPORTS_TIME_INTERNAL_TIME_H_
#define KELVANE_IMPORTS_TIME_INTERNAL_TIME_H_

// What the files of the time import share.

#include <cstdint>
#include <string>
#include <string_view>

#include "absl/time/time.h"
#include "base/error.h"
#include "base/text.h"
#include "sdk/framework/import.h"
#include "sdk/host_value.h"

namespace kelvane::imports::time::internal {

// Instant is a point in time in a zone; calendar fields are read in it.
struct Instant {
  absl::Time t;
  absl::TimeZone zone;
};

// TimeValue is a time value: its fields (Get), functions (Func) and map
// form (AsMap).
class TimeValue final : public sdk::framework::Map, public sdk::framework::Call {
 public:
  explicit TimeValue(Instant at) : at_(at) {}
  const Instant& at() const { return at_; }
  Result<sdk::HostValue> Get(std::string_view key) override;
  sdk::HostValue Func(std::string_view key) override;
  Result<sdk::HostValue> AsMap() override;

 private:
  Instant at_;
};

sdk::HostValue NewTimeValue(Instant at);

// ParseTimeInput reads a time input: an RFC 3339 text (keeping its offset),
// a time value, a map with an "rfc3339" text, or whole Unix seconds as an
// integer or float of 32 or 64 bits (in UTC).
Result<Instant> ParseTimeInput(const sdk::HostValue& v);
// ParseDurationInput reads a duration input: an integer of 32 or 64 bits
// (nanoseconds), or a text: empty (0), a duration such as 1h30m when it
// ends in s, m or h, else an integer of nanoseconds.
Result<int64_t> ParseDurationInput(const sdk::HostValue& v);
// ParseRfc3339 reads date, "T", time with up to nine digits of fraction,
// and "Z" or an offset +hh:mm.
Result<Instant> ParseRfc3339(std::string_view s);

// The messages of the time import, in one place.
inline Error UnsupportedField(std::string_view key) {
  return Error::New("unsupported field: " + std::string(key));
}
inline Error NilInput() { return Error::New("nil input to time parser"); }
inline Error NoCurrentTime() { return Error::New("could not find current time"); }
inline Error BadCurrentTime() { return Error::New("incorrect time format for current time"); }
inline Error UnknownFormat() { return Error::New("unknown time format"); }
inline Error OutOfRange() { return Error::New("time value out of range"); }
inline Error NoDuration() { return Error::New("could not parse duration from input"); }
inline Error LoadingLocation(std::string_view name) {
  return Error::New("Error loading default location " + text::Quote(name) + ": unknown time zone " +
                    std::string(name));
}
inline Error BadTime(std::string_view s, std::string_view why) {
  return Error::New("parsing time " + text::Quote(s) + " as RFC 3339: " + std::string(why));
}
inline Error BadDuration(std::string_view s) {
  return Error::New("time: invalid duration " + text::Quote(s));
}
inline Error BadInteger(std::string_view s, bool range) {
  return Error::New("parsing " + text::Quote(s) + (range ? ": value out of range" : ": invalid syntax"));
}

}  // namespace kelvane::imports::time::internal

#endif  // KELVANE_IMPORTS_TIME_INTERNAL_TIME_H_
