#ifndef KELVANE_LAUNCHER_INTERNAL_SPAWNER_H_
#define KELVANE_LAUNCHER_INTERNAL_SPAWNER_H_

// The thread that makes every plugin process. A plugin learns of
// kelvane's death from the signal the kernel sends when the thread that
// made it ends, so that thread must live as long as kelvane: it is started
// on first use, with every signal blocked (a child made by it starts with
// them blocked too, until it has reset them), and never ends.

#include <functional>

#include "base/error.h"

namespace kelvane::launcher::internal {

// OnSpawnerThread runs fn on that thread and returns once it has run, or
// fails when the thread cannot be started.
Error OnSpawnerThread(const std::function<void()>& fn);

}  // namespace kelvane::launcher::internal

#endif  // KELVANE_LAUNCHER_INTERNAL_SPAWNER_H_
