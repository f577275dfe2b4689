#ifndef KELVANE_BASE_TIMER_H_
#define KELVANE_BASE_TIMER_H_

// TimerService runs callbacks when their time comes, all of them on one
// thread of its own, so that any number of timers costs one thread:
//
//   TimerService& timers = ...;                  // long-lived, shared
//   Result<Timer> t = timers.After(limit, [&] { expired = true; });
//   if (!t.ok()) return t.error();               // no thread to be had
//   ...
//   t->Stop();                                   // or let it go out of scope
//
// The thread starts with the first timer; when it cannot start, that
// timer is refused with the error of StartThread, and the next one tries
// again. Callbacks run one at a time, so each should be short: a slow one
// delays every timer due after it. A service is safe for concurrent use.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "base/error.h"
#include "base/thread.h"

namespace kelvane {

class TimerService;

// Timer is a scheduled callback. Stop (or the destructor) cancels it: once
// Stop returns, the callback is not running and never runs again. Called
// from the callback itself, Stop does not wait for it to return. A default
// Timer holds nothing.
class Timer {
 public:
  Timer() = default;
  Timer(Timer&& o) noexcept : s_(std::exchange(o.s_, nullptr)), id_(o.id_) {}
  Timer& operator=(Timer&& o) noexcept;
  ~Timer() { Stop(); }

  void Stop();

 private:
  friend class TimerService;
  Timer(TimerService* s, uint64_t id) : s_(s), id_(id) {}

  TimerService* s_ = nullptr;
  uint64_t id_ = 0;
};

class TimerService {
 public:
  using Clock = std::chrono::steady_clock;

  explicit TimerService(ThreadStarter start = StartThread);
  // The destructor ends the thread; every Timer of the service must have
  // been stopped.
  ~TimerService();
  TimerService(const TimerService&) = delete;
  TimerService& operator=(const TimerService&) = delete;

  // After runs fn once, when d has passed. A d too long for the clock
  // never comes.
  Result<Timer> After(Clock::duration d, std::function<void()> fn);
  // Every runs fn each time period has passed, counted from the end of its
  // previous run (from now for the first).
  Result<Timer> Every(Clock::duration period, std::function<void()> fn);

 private:
  friend class Timer;
  struct Entry {
    Clock::time_point at;
    Clock::duration period;  // zero for a timer that runs once
    std::shared_ptr<std::function<void()>> fn;
  };

  Result<Timer> add(Clock::duration d, Clock::duration period, std::function<void()> fn);
  void stop(uint64_t id);
  void loop();

  ThreadStarter start_;
  std::mutex mu_;
  std::condition_variable wake_;  // a new first timer, or the end
  std::condition_variable ran_;   // a callback returned
  std::map<uint64_t, Entry> timers_;
  std::set<std::pair<Clock::time_point, uint64_t>> due_;  // the timers not running, by time
  uint64_t nextId_ = 1;
  uint64_t running_ = 0;  // the timer whose callback runs, or 0
  bool quit_ = false;
  std::thread thread_;
};

}  // namespace kelvane

#endif  // KELVANE_BASE_TIMER_H_
