#include "base/timer.h"

namespace kelvane {

Timer& Timer::operator=(Timer&& o) noexcept {
  if (this != &o) {
    Stop();
    s_ = std::exchange(o.s_, nullptr);
    id_ = o.id_;
  }
  return *this;
}

void Timer::Stop() {
  if (s_ != nullptr) std::exchange(s_, nullptr)->stop(id_);
}

TimerService::TimerService(ThreadStarter start) : start_(std::move(start)) {}

TimerService::~TimerService() {
  {
    std::lock_guard l(mu_);
    quit_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

Result<Timer> TimerService::After(Clock::duration d, std::function<void()> fn) {
  return add(d, Clock::duration::zero(), std::move(fn));
}

Result<Timer> TimerService::Every(Clock::duration period, std::function<void()> fn) {
  return add(period, std::max(period, Clock::duration(1)), std::move(fn));
}

Result<Timer> TimerService::add(Clock::duration d, Clock::duration period, std::function<void()> fn) {
  std::lock_guard l(mu_);
  if (!thread_.joinable()) {
    Result<std::thread> t = start_([this] { loop(); });
    if (!t.ok()) return t.error();
    thread_ = std::move(*t);
  }
  const Clock::time_point now = Clock::now();
  d = std::max(d, Clock::duration::zero());
  const Clock::time_point at = d < Clock::time_point::max() - now ? now + d : Clock::time_point::max();
  const uint64_t id = nextId_++;
  timers_[id] = Entry{at, period, std::make_shared<std::function<void()>>(std::move(fn))};
  const bool first = due_.empty() || at < due_.begin()->first;
  due_.emplace(at, id);
  if (first) wake_.notify_all();
  return Timer(this, id);
}

void TimerService::stop(uint64_t id) {
  std::unique_lock l(mu_);
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  due_.erase({it->second.at, id});
  timers_.erase(it);
  if (std::this_thread::get_id() == thread_.get_id()) return;  // from a callback
  ran_.wait(l, [&] { return running_ != id; });
}

void TimerService::loop() {
  std::unique_lock l(mu_);
  while (!quit_) {
    if (due_.empty() || due_.begin()->first == Clock::time_point::max()) {
      wake_.wait(l);
      continue;
    }
    const auto [at, id] = *due_.begin();
    if (Clock::now() < at) {
      wake_.wait_until(l, at);
      continue;
    }
    due_.erase(due_.begin());
    const std::shared_ptr<std::function<void()>> fn = timers_.at(id).fn;
    running_ = id;
    l.unlock();
    (*fn)();
    l.lock();
    running_ = 0;
    if (auto it = timers_.find(id); it != timers_.end()) {
      Entry& e = it->second;
      if (e.period == Clock::duration::zero()) {
        timers_.erase(it);
      } else {
        const Clock::time_point now = Clock::now();
        e.at = e.period < Clock::time_point::max() - now ? now + e.period : Clock::time_point::max();
        due_.emplace(e.at, id);
      }
    }
    ran_.notify_all();
  }
}

}  // namespace kelvane
