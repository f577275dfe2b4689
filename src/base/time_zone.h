#ifndef KELVANE_BASE_TIME_ZONE_H_
#define KELVANE_BASE_TIME_ZONE_H_

// Time zones whose names come from outside (TZ, a configuration). A zone
// name other than UTC and the fixed offsets names a file, which absl opens
// and reads whatever it is: a FIFO or a device there would block the
// program for good. These functions resolve a name to a path as absl does
// ("file:" prefix dropped; a relative name under TZDIR, or under
// /usr/share/zoneinfo when TZDIR is unset or empty) and hand it to absl
// only when that path is a regular file of at most kMaxZoneFileBytes.
// Any other name fails to load, which gives UTC as it does in absl.

#include <string_view>

#include "absl/time/time.h"

namespace kelvane::timezone {

// kMaxZoneFileBytes bounds a zone file; real ones take a few KiB.
inline constexpr long long kMaxZoneFileBytes = 1 << 20;

// LoadZone is absl::LoadTimeZone guarded as above: it sets *tz and
// tells whether the zone was loaded (on failure *tz is UTC). "localtime"
// is LocalZone(). A name holding a NUL byte fails.
bool LoadZone(std::string_view name, absl::TimeZone* tz);

// LocalZone is absl::LocalTimeZone guarded as above: the zone named
// by TZ without a leading ':', where unset TZ and "localtime" mean the
// file named by LOCALTIME or else /etc/localtime. It is resolved once, on
// first use, and then kept for the life of the process. Thread-safe.
absl::TimeZone LocalZone();

// GuardEnvironment sets TZ to "UTC" when the local zone names a file that
// is there but is no zone file (a FIFO, a device, a directory, something
// too large), so that the libraries that load the local zone themselves
// (the C library, the RPC framework's messages) and the programs this
// process starts do not block on it either. Call it before any thread.
void GuardEnvironment();

}  // namespace kelvane::timezone

#endif  // KELVANE_BASE_TIME_ZONE_H_
