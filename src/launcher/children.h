#ifndef KELVANE_LAUNCHER_CHILDREN_H_
#define KELVANE_LAUNCHER_CHILDREN_H_

// The plugin processes that are running, so that none outlives kelvane.
// The first Track installs handlers for SIGINT, SIGTERM, SIGHUP and
// SIGPIPE (those not ignored). When one arrives, every tracked plugin is
// asked to shut down, given a short grace to do so, and then its process
// group is killed; then kelvane ends by that signal, with the status its
// caller expects. A thread that got SIGPIPE from a write waits for that
// end rather than go on; and a kelvane that would exit while the plugins
// are being ended waits for it too. A kelvane that exits while plugins
// still run ends them the same way first.

#include <sys/types.h>

#include <functional>

#include "absl/time/time.h"

namespace kelvane::launcher {

// Track starts tracking the plugin with process (and process group) pid.
// Its process must not be reaped before Untrack.
void Track(pid_t pid);

// SetShutdown gives what asks the plugin pid to shut down, ending by
// deadline; kelvane's ending signals call it from another thread.
void SetShutdown(pid_t pid, std::function<void(absl::Time deadline)> shutdown);

// Untrack stops tracking pid; call it before reaping the process.
void Untrack(pid_t pid);

// KillGroup kills pid and its process group with SIGKILL. The process
// must not have been reaped, so that neither id can belong to another.
void KillGroup(pid_t pid);

}  // namespace kelvane::launcher

#endif  // KELVANE_LAUNCHER_CHILDREN_H_
