#ifndef KELVANE_ADDRESS_INTERNAL_TIMED_H_
#define KELVANE_ADDRESS_INTERNAL_TIMED_H_

// Timed runs work on a thread of its own and waits for its answer at most
// timeout. An abandoned thread keeps the shared state alive and ends when
// work returns; the caller has long gone on with no answer.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace kelvane::address::internal {

template <class T>
std::optional<T> Timed(std::function<std::optional<T>()> work, std::chrono::milliseconds timeout) {
  struct State {
    std::mutex mu;
    std::condition_variable done;
    bool finished = false;
    std::optional<T> answer;
  };
  auto st = std::make_shared<State>();
  try {
    std::thread([st, work = std::move(work)] {
      std::optional<T> answer = work();
      std::lock_guard lock(st->mu);
      st->answer = std::move(answer);
      st->finished = true;
      st->done.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return std::nullopt;  // no thread to spare: no answer
  }
  std::unique_lock lock(st->mu);
  if (!st->done.wait_for(lock, timeout, [&] { return st->finished; })) return std::nullopt;
  return st->answer;
}

}  // namespace kelvane::address::internal

#endif  // KELVANE_ADDRESS_INTERNAL_TIMED_H_
