#ifndef KELVANE_SDK_RPC_LIVENESS_H_
#define KELVANE_SDK_RPC_LIVENESS_H_

// Liveness is what the calls over one plugin connection learn about the
// plugin, so that ending it never waits longer than its caller allowed:
// the latest time limit a call was given, and whether a call ran out of
// time. Safe for concurrent use.
//
// When the latest call had no time limit, closing and ending a plugin
// wait as long as they always have. When it had one, each such wait ends
// a small grace after that limit (or after now, when it has passed). A
// plugin that let a call run out of time is stalled: there is no point in
// asking it anything more, and it is killed at once.

#include <atomic>
#include <mutex>

#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "sdk/import.h"

namespace kelvane::sdk::rpc {

class Liveness {
 public:
  // kGrace is how long past its limit waiting on a plugin may go.
  static constexpr absl::Duration kGrace = absl::Milliseconds(250);

  // Limit records the time limit that a caller gave a call; the infinite
  // future and the zero time mean none.
  void Limit(absl::Time deadline) {
    std::lock_guard l(mu_);
    limited_ = deadline != absl::InfiniteFuture() && deadline != ZeroTime();
    limit_ = deadline;
  }
  void Stall() { stalled_.store(true, std::memory_order_relaxed); }
  bool Stalled() const { return stalled_.load(std::memory_order_relaxed); }

  // WaitUntil is when a wait of at most d that starts now must end.
  absl::Time WaitUntil(absl::Duration d) const {
    const absl::Time now = absl::Now();
    std::lock_guard l(mu_);
    if (!limited_) return now + d;
    return std::min(now + d, std::max(now, limit_) + kGrace);
  }

 private:
  mutable std::mutex mu_;
  absl::Time limit_;
  bool limited_ = false;
  std::atomic<bool> stalled_{false};
};

}  // namespace kelvane::sdk::rpc

#endif  // KELVANE_SDK_RPC_LIVENESS_H_
