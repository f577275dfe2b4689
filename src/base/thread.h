#ifndef KELVANE_BASE_THREAD_H_
#define KELVANE_BASE_THREAD_H_

// Starting threads without letting the system's refusal escape as an
// exception: a process that has no thread left to give (RLIMIT_NPROC, the
// kernel's limit, memory for the stack) gets an error it can report.

#include <functional>
#include <thread>

#include "base/error.h"

namespace kelvane {

// StartThread runs fn on a new thread and returns it, or the error
// "cannot start a thread: %s" with the system's reason (such as "Resource
// temporarily unavailable") when no thread can be had.
Result<std::thread> StartThread(std::function<void()> fn);

// ThreadStarter is StartThread's type, for code that takes another way of
// starting threads (tests give one that fails).
using ThreadStarter = std::function<Result<std::thread>(std::function<void()>)>;

// CannotStartThread is the error StartThread returns for the errno err.
Error CannotStartThread(int err);

}  // namespace kelvane

#endif  // KELVANE_BASE_THREAD_H_
