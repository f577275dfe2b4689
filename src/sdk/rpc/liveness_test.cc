#include "sdk/rpc/liveness.h"

#include "absl/time/clock.h"
#include "gtest/gtest.h"

namespace kelvane::sdk::rpc {
namespace {

// How long a wait of 2 seconds may last, after calls with these limits.
TEST(Liveness, WaitsEndShortlyAfterTheLatestLimit) {
  const absl::Duration d = absl::Seconds(2);
  const absl::Duration slack = absl::Milliseconds(400);  // the clock moves while a case runs
  struct Case {
    const char* name;
    std::optional<absl::Duration> limit;  // from now; none: no limit
    absl::Duration wait;                  // from now
  };
  const Case cases[] = {
      {"no limit", std::nullopt, d},
      {"a limit far off", absl::Seconds(10), d},
      {"a limit soon", absl::Milliseconds(500), absl::Milliseconds(500) + Liveness::kGrace},
      {"a limit passed", -absl::Seconds(1), Liveness::kGrace},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Liveness l;
    const absl::Time now = absl::Now();
    if (c.limit) l.Limit(now + *c.limit);
    const absl::Duration got = l.WaitUntil(d) - now;
    EXPECT_GE(got, c.wait);
    EXPECT_LE(got, c.wait + slack);
  }

  // A later call without a limit restores the usual waits; the zero time
  // of an evaluation without a limit counts as none.
  Liveness l;
  l.Limit(absl::Now() - absl::Seconds(1));
  l.Limit(ZeroTime());
  EXPECT_GE(l.WaitUntil(d) - absl::Now(), d - slack);
  EXPECT_FALSE(l.Stalled());
  l.Stall();
  EXPECT_TRUE(l.Stalled());
}

}  // namespace
}  // namespace kelvane::sdk::rpc
