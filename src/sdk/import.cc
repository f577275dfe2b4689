#include "sdk/import.h"

#include "base/text.h"

namespace kelvane::sdk {

absl::Time ZeroTime() {
  // 0001-01-01T00:00:00Z is this many seconds before the Unix epoch.
  return absl::FromUnixSeconds(-62135596800);
}

Error MemoryLimitReached(size_t limit) {
  return Error::New("out of memory: the evaluation reached its memory limit of " + text::SizeText(limit));
}

}  // namespace kelvane::sdk
