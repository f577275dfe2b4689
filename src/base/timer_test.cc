#include "base/timer.h"

#include <atomic>
#include <cerrno>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace kelvane {
namespace {

using namespace std::chrono_literals;
using Clock = TimerService::Clock;

// Counted is a thread starter that counts the threads it starts and
// refuses while fail is set.
struct Counted {
  std::atomic<int> started{0};
  std::atomic<bool> fail{false};
  ThreadStarter starter() {
    return [this](std::function<void()> fn) -> Result<std::thread> {
      if (fail) return CannotStartThread(EAGAIN);
      ++started;
      return StartThread(std::move(fn));
    };
  }
};

// waitFor polls done for up to 10 seconds.
bool waitFor(const std::function<bool()>& done) {
  const auto until = Clock::now() + 10s;
  while (!done()) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(Timer, ManyTimersShareOneThreadAndNoneFiresEarly) {
  Counted c;
  TimerService s(c.starter());
  constexpr int kTimers = 2000;
  std::atomic<int> fired{0}, early{0};
  std::vector<Timer> timers;
  std::mt19937 rng(7);
  for (int i = 0; i < kTimers; ++i) {
    const auto d = std::chrono::microseconds(rng() % 50000);
    const Clock::time_point due = Clock::now() + d;
    Result<Timer> t = s.After(d, [&, due] {
      if (Clock::now() < due) ++early;
      ++fired;
    });
    ASSERT_TRUE(t.ok()) << t.error().Message();
    timers.push_back(std::move(*t));
  }
  EXPECT_TRUE(waitFor([&] { return fired == kTimers; })) << fired;
  EXPECT_EQ(early, 0);
  EXPECT_EQ(c.started, 1);
  timers.clear();  // stopping timers that have fired is harmless
  EXPECT_EQ(fired, kTimers);
}

TEST(Timer, StoppedTimersNeverRun) {
  TimerService s;
  std::atomic<int> runs{0};
  Result<Timer> later = s.After(50ms, [&] { ++runs; });
  Result<Timer> never = s.After(Clock::duration::max(), [&] { ++runs; });  // a time the clock cannot reach
  Result<Timer> ticks = s.Every(1ms, [&] { ++runs; });
  ASSERT_TRUE(later.ok() && never.ok() && ticks.ok());
  later->Stop();
  ASSERT_TRUE(waitFor([&] { return runs >= 3; }));
  ticks->Stop();
  const int stopped = runs;
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(runs, stopped);
  Timer moved = std::move(*never);
  moved = Timer();  // assigning over a timer stops it
}

// Stop returns only once a running callback has returned, so the callback
// may use what the stopping thread is about to destroy.
TEST(Timer, StopWaitsForARunningCallback) {
  TimerService s;
  std::atomic<bool> entered{false}, finished{false};
  Result<Timer> t = s.After(0s, [&] {
    entered = true;
    std::this_thread::sleep_for(100ms);
    finished = true;
  });
  ASSERT_TRUE(t.ok());
  ASSERT_TRUE(waitFor([&] { return entered.load(); }));
  t->Stop();
  EXPECT_TRUE(finished);
}

TEST(Timer, ACallbackMayStopItsOwnTimer) {
  TimerService s;
  std::mutex mu;  // guards self and runs
  Timer self;
  int runs = 0;
  {
    std::lock_guard l(mu);
    Result<Timer> t = s.Every(1ms, [&] {
      std::lock_guard g(mu);
      if (++runs == 3) self.Stop();
    });
    ASSERT_TRUE(t.ok());
    self = std::move(*t);
  }
  auto count = [&] {
    std::lock_guard l(mu);
    return runs;
  };
  ASSERT_TRUE(waitFor([&] { return count() == 3; }));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(count(), 3);
}

TEST(Timer, RefusedThreadIsAnErrorAndTheNextTimerTriesAgain) {
  Counted c;
  c.fail = true;
  TimerService s(c.starter());
  Result<Timer> refused = s.After(0s, [] {});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().Message(), "cannot start a thread: Resource temporarily unavailable");
  c.fail = false;
  std::atomic<bool> ran{false};
  Result<Timer> t = s.After(0s, [&] { ran = true; });
  ASSERT_TRUE(t.ok());
  EXPECT_TRUE(waitFor([&] { return ran.load(); }));
  EXPECT_EQ(c.started, 1);
}

}  // namespace
}  // namespace kelvane
