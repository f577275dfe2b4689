#include "launcher/children.h"

#include <signal.h>

#include <array>
#include <atomic>
#include <mutex>

namespace kelvane::launcher {
namespace {

// A fixed table, so that the signal handler reads it without locks. More
// plugins than slots run untracked.
std::array<std::atomic<pid_t>, 256> tracked{};

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

void onEndingSignal(int sig) {
  for (std::atomic<pid_t>& slot : tracked) {
    const pid_t pid = slot.load();
    if (pid > 0) ::kill(pid, SIGKILL);
  }
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void installHandlers() {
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
  std::call_once(once, installHandlers);
  for (std::atomic<pid_t>& slot : tracked) {
    pid_t empty = 0;
    if (slot.compare_exchange_strong(empty, pid)) return;
  }
}

void Untrack(pid_t pid) {
  for (std::atomic<pid_t>& slot : tracked) {
    pid_t p = pid;
    if (slot.compare_exchange_strong(p, 0)) return;
  }
}

}  // namespace kelvane::launcher
