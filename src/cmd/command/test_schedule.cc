#include "cmd/command/test_schedule.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/stack.h"
#include "base/thread.h"

namespace kelvane::command {

int Processors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

namespace {

// schedule hands out the parts of all runs in order and counts, per run,
// the parts still to finish.
struct Schedule {
  struct Part {
    size_t run, index;
  };
  const std::vector<std::unique_ptr<PolicyRun>>& runs;
  std::vector<Part> parts;
  std::atomic<size_t> next{0};
  std::unique_ptr<std::atomic<size_t>[]> left;
  std::mutex mu;
  std::condition_variable done;

  explicit Schedule(const std::vector<std::unique_ptr<PolicyRun>>& r)
      : runs(r), left(new std::atomic<size_t>[r.size()]) {
    for (size_t i = 0; i < runs.size(); ++i) {
      left[i] = runs[i]->Parts();
      for (size_t j = 0; j < runs[i]->Parts(); ++j) parts.push_back({i, j});
    }
  }

  // work runs parts until none are left.
  void work() {
    // fetch_add gives each index to one worker only. The counter runs past the end, once for each
    // worker that finds nothing left.
    for (size_t i; (i = next.fetch_add(1)) < parts.size();) {
      const Part& p = parts[i];
      runs[p.run]->RunPart(p.index);
      // fetch_sub returns the old count, so 1 means that this was the run's last part. Notifying
      // under mu keeps the wake-up from falling between the waiter's check of the count and its
      // sleep, where it would be lost.
      if (left[p.run].fetch_sub(1) == 1) {
        std::lock_guard lock(mu);
        done.notify_all();
      }
    }
  }

  void wait(size_t run) {
    std::unique_lock lock(mu);
    done.wait(lock, [&] { return left[run].load() == 0; });
  }
};

int worker(void* s) {
  static_cast<Schedule*>(s)->work();
  return 0;
}

}  // namespace

ParallelFlag::ParallelFlag() : n(Processors()) {}

Error ParallelFlag::Set(std::string_view text) {
  int v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars stops at the first character that is no digit, so the end check is what refuses
  // "4x". Empty and overflowing text fail through ec, and n keeps its former value.
  if (ec != std::errc() || end != text.data() + text.size() || v < 1) {
    return Error::New("expected a number of cases to run at once, at least 1");
  }
  n = v;
  return Error();
}

void RunInOrder(const std::vector<std::unique_ptr<PolicyRun>>& runs, int workers,
                const std::function<void(PolicyRun&)>& finish, const ThreadStarter& startWorker) {
  Schedule s(runs);
  const size_t threads =
      std::min({static_cast<size_t>(std::clamp(workers, 1, kMaxWorkers)), s.parts.size()});
  if (threads <= 1) {
    // One at a time, each policy's output as soon as it is done.
    for (size_t i = 0; i < runs.size(); ++i) {
      for (size_t j = 0; j < runs[i]->Parts(); ++j) runs[i]->RunPart(j);
      finish(*runs[i]);
    }
    return;
  }
  std::vector<std::thread> pool;
  pool.reserve(threads);
  for (size_t i = 0; i < threads; ++i) {
    Result<std::thread> t = startWorker([&s] { stack::RunWithBigStack(worker, &s); });
    if (!t.ok()) break;  // fewer threads do the same work
    pool.push_back(std::move(*t));
  }
  if (pool.empty()) stack::RunWithBigStack(worker, &s);
  for (size_t i = 0; i < runs.size(); ++i) {
    s.wait(i);
    finish(*runs[i]);
  }
  for (std::thread& t : pool) t.join();
}

}  // namespace kelvane::command
