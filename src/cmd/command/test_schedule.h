#ifndef KELVANE_CMD_COMMAND_TEST_SCHEDULE_H_
#define KELVANE_CMD_COMMAND_TEST_SCHEDULE_H_

// Running the test command's policies on several threads while their
// output keeps the order of a run on one.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/thread.h"
#include "cmd/command/test_policy.h"
#include "cmd/flag/flag.h"

namespace kelvane::command {

// Processors is how many processors the process may use, at least 1.
int Processors();

// ParallelFlag is the value of -parallel N: how many cases run at once, at
// least 1 (and at most kMaxWorkers, however large N is); by default as
// many as the process may use processors.
class ParallelFlag final : public flag::Value {
 public:
  ParallelFlag();
  std::string String() const override { return std::to_string(n); }
  Error Set(std::string_view text) override;

  int n;
};

// kMaxWorkers bounds the threads of a run, whatever -parallel asks for.
inline constexpr int kMaxWorkers = 256;

// RunInOrder runs the parts of every run on up to workers threads (on this
// thread alone for 1; never more than kMaxWorkers), in order of policies
// and cases, and calls finish with each run in order, as soon as it and
// every run before it are done. The threads have the stack of the thread
// the command runs on. When startWorker cannot start as many threads as
// asked for, the ones it started do the work (this thread when none); the
// results are the same.
void RunInOrder(const std::vector<std::unique_ptr<PolicyRun>>& runs, int workers,
                const std::function<void(PolicyRun&)>& finish, const ThreadStarter& startWorker = StartThread);

}  // namespace kelvane::command

#endif  // KELVANE_CMD_COMMAND_TEST_SCHEDULE_H_
