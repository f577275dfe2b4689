#include "launcher/internal/spawner.h"

#include <pthread.h>
#include <signal.h>

#include <condition_variable>
#include <deque>
#include <mutex>

#include "base/thread.h"

namespace kelvane::launcher::internal {
namespace {

struct Job {
  const std::function<void()>* fn;
  bool done = false;
};

// Spawner is never destroyed: its thread may still wait on it while the
// program's statics are torn down.
struct Spawner {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<Job*> jobs;

  void Loop() {
    std::unique_lock l(mu);
    for (;;) {
      cv.wait(l, [&] { return !jobs.empty(); });
      Job* j = jobs.front();
      jobs.pop_front();
      l.unlock();
      (*j->fn)();
      l.lock();
      j->done = true;
      cv.notify_all();
    }
  }
};

Result<Spawner*> start() {
  auto* s = new Spawner;
  // The new thread inherits the signal mask of the one that starts it.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  Result<std::thread> t = StartThread([s] { s->Loop(); });
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (!t.ok()) {
    delete s;
    return t.error();
  }
  t->detach();
  return s;
}

}  // namespace

Error OnSpawnerThread(const std::function<void()>& fn) {
  static Result<Spawner*> spawner = start();
  if (!spawner.ok()) return spawner.error();
  Spawner* s = *spawner;
  Job job{&fn};
  std::unique_lock l(s->mu);
  s->jobs.push_back(&job);
  s->cv.notify_all();
  s->cv.wait(l, [&] { return job.done; });
  return Error();
}

}  // namespace kelvane::launcher::internal
