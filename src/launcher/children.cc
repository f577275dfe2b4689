#include "launcher/children.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "absl/time/clock.h"
#include "base/thread.h"

namespace kelvane::launcher {
namespace {

// How long plugins have to shut down once kelvane is ending: first for
// their shutdown requests, then for their exits.
constexpr absl::Duration kShutdownGrace = absl::Seconds(1);
constexpr absl::Duration kExitGrace = absl::Milliseconds(500);

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// Registry is never destroyed: the ending thread may use it while the
// program's statics are torn down.
struct Registry {
  std::mutex mu;
  std::condition_variable cv;  // signalled when a plugin is untracked
  std::unordered_map<pid_t, std::function<void(absl::Time)>> plugins;
  bool ending = false;  // plugins are being ended
  int wake = -1;  // the write end of the pipe that starts the ending
};

Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

void onEndingSignal(int sig) {
  const int saved = errno;
  const unsigned char b = static_cast<unsigned char>(sig);
  (void)!::write(registry().wake, &b, 1);
  errno = saved;
  // A write into a closed pipe would go on with an error of its own, and
  // kelvane would end by that rather than by the signal.
  if (sig == SIGPIPE) {
    for (;;) ::pause();
  }
}

// endPlugins asks every plugin to shut down, gives them a short grace to
// do so, and kills the process groups of those still running. From then
// on a plugin that starts is killed at once.
void endPlugins() {
  Registry& r = registry();
  std::vector<std::function<void(absl::Time)>> requests;
  {
    std::lock_guard l(r.mu);
    r.ending = true;
    for (const auto& [pid, shutdown] : r.plugins) {
      if (shutdown) requests.push_back(shutdown);
    }
  }
  // Every request ends by the same deadline, so one after the other they
  // take no longer than the grace together.
  const absl::Time deadline = absl::Now() + kShutdownGrace;
  for (const auto& shutdown : requests) shutdown(deadline);
  requests.clear();
  std::unique_lock l(r.mu);
  r.cv.wait_until(l, absl::ToChronoTime(absl::Now() + kExitGrace), [&] { return r.plugins.empty(); });
  for (const auto& [pid, shutdown] : r.plugins) KillGroup(pid);
}

// endBy ends every plugin, then kelvane by sig.
[[noreturn]] void endBy(int sig) {
  endPlugins();
  ::signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(sig);
  std::_Exit(128 + sig);  // not reached: the signal ends kelvane
}

// atExit ends the plugins that kelvane would leave running when it
// exits (whoever forgot to end them); while a signal's ending is under
// way, it waits for that instead.
void atExit() {
  Registry& r = registry();
  {
    std::unique_lock l(r.mu);
    if (r.ending) {
      for (;;) r.cv.wait(l);
    }
    if (r.plugins.empty()) return;
  }
  endPlugins();
}

void install() {
  Registry& r = registry();
  std::atexit(atExit);
  // Without a thread to end them, plugins end with kelvane's exit, or
  // with kelvane when the kernel tells them of its end.
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  Result<std::thread> ender = StartThread([in = fds[0]] {
    unsigned char sig = 0;
    while (::read(in, &sig, 1) != 1) {
    }
    endBy(sig);
  });
  if (!ender.ok()) {
    ::close(fds[0]);
    ::close(fds[1]);
    return;
  }
  ender->detach();
  r.wake = fds[1];
  for (int sig : kEndingSignals) {
    struct sigaction old {};
    ::sigaction(sig, nullptr, &old);
    // A signal that the user of kelvane chose to ignore stays ignored.
    if (old.sa_handler == SIG_IGN) continue;
    struct sigaction sa {};
    sa.sa_handler = onEndingSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(sig, &sa, nullptr);
  }
}

}  // namespace

void Track(pid_t pid) {
  static std::once_flag once;
  std::call_once(once, install);
  Registry& r = registry();
  std::lock_guard l(r.mu);
  if (r.ending) KillGroup(pid);
  r.plugins.emplace(pid, nullptr);
}

void SetShutdown(pid_t pid, std::function<void(absl::Time deadline)> shutdown) {
  Registry& r = registry();
  std::lock_guard l(r.mu);
  if (auto it = r.plugins.find(pid); it != r.plugins.end() && !r.ending) it->second = std::move(shutdown);
}

void Untrack(pid_t pid) {
  Registry& r = registry();
  std::function<void(absl::Time)> shutdown;  // released outside the lock
  std::lock_guard l(r.mu);
  if (auto it = r.plugins.find(pid); it != r.plugins.end()) {
    shutdown = std::move(it->second);
    r.plugins.erase(it);
  }
  r.cv.notify_all();
}

void KillGroup(pid_t pid) {
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);  // also when it has left its group
}

}  // namespace kelvane::launcher
