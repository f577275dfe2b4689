#include "sdk/import.h"

namespace kelvane::sdk {

absl::Time ZeroTime() {
  // 0001-01-01T00:00:00Z is this many seconds before the Unix epoch.
  return absl::FromUnixSeconds(-62135596800);
}

}  // namespace kelvane::sdk
