#ifndef KELVANE_LAUNCHER_PROCESS_H_
#define KELVANE_LAUNCHER_PROCESS_H_

// Starting a plugin's process, without a shell.

#include <sys/types.h>

#include <span>
#include <string>
#include <vector>

#include "base/error.h"

namespace kelvane::launcher {

// Child is a started process and the read ends of the pipes on its
// standard output and standard error. The descriptors are close-on-exec
// and belong to the caller, who also waits for pid.
struct Child {
  pid_t pid = -1;
  int stdoutFd = -1;
  int stderrFd = -1;
};

// Spawn starts the program at path with the arguments path, args... and
// exactly the environment env. The child leads a process group of its own
// (whose id is its pid: killing the group ends what the plugin started
// too), gets SIGTERM when kelvane ends, shares this process's standard
// input, writes its standard output and standard error to new pipes, has
// no other descriptor of this process open, no blocked signals and every
// signal at its default action. A path without '/' is looked up in $PATH
// as a shell looks up a command name (an empty entry is the working
// directory). On failure nothing is left behind: no process, no
// descriptor.
Result<Child> Spawn(const std::string& path, const std::vector<std::string>& args,
                    const std::vector<std::string>& env);

// ChildEnvironment is configured, then this process's environment, then
// extra, with only the last entry of each name kept (at its own position):
// later entries override earlier ones. Entries without '=' are kept as
// they are; empty ones are dropped.
std::vector<std::string> ChildEnvironment(std::span<const std::string> configured,
                                          std::span<const std::string> extra);

// ExitText describes a wait status: "" for a clean exit, "exit status 3",
// "signal: killed", "signal: segmentation fault (core dumped)".
std::string ExitText(int status);

}  // namespace kelvane::launcher

#endif  // KELVANE_LAUNCHER_PROCESS_H_
