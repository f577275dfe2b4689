#include "sdk/rpc/clock_warmup.h"

#include <mutex>
#include <thread>

#include "absl/base/internal/sysinfo.h"
#include "base/thread.h"

namespace kelvane::sdk::rpc {

void WarmUpClock() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Without a thread to spare, the measurement happens where it would
    // have anyway.
    Result<std::thread> t = StartThread([] { (void)absl::base_internal::NominalCPUFrequency(); });
    if (t.ok()) t->detach();
  });
}

}  // namespace kelvane::sdk::rpc
