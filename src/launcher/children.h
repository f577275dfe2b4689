#ifndef KELVANE_LAUNCHER_CHILDREN_H_
#define KELVANE_LAUNCHER_CHILDREN_H_

// The plugin processes that are running, so that none outlives kelvane:
// when kelvane is ended by SIGINT, SIGTERM or SIGHUP, the handler that the
// first Track installs kills every tracked child before kelvane ends with
// the same signal.

#include <sys/types.h>

namespace kelvane::launcher {

void Track(pid_t pid);
void Untrack(pid_t pid);

}  // namespace kelvane::launcher

#endif  // KELVANE_LAUNCHER_CHILDREN_H_
