#include "launcher/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <unordered_set>

#include "launcher/internal/messages.h"
#include "launcher/internal/spawner.h"
#include "launcher/internal/text.h"

extern char** environ;

namespace kelvane::launcher {
namespace {

namespace msg = internal::msg;

// Directories are refused first because their x bit means search, not execution. AT_EACCESS checks
// with the effective user and group, as an exec does; a plain access call would use the real ones.
bool isExecutable(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return ::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}

Result<std::string> lookPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "";
  // For "a::b" the entries tried are "a", then "." for the empty one, then "b". An unset or empty
  // PATH skips the loop and ends in the not-found error.
  while (!dirs.empty()) {
    const size_t colon = dirs.find(':');
    std::string_view dir = dirs.substr(0, colon);
    dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
    std::string candidate = std::string(dir.empty() ? "." : dir) + "/" + name;
    if (isExecutable(candidate)) return candidate;
    // "a:" ends in an empty entry, which the loop would not see.
    if (colon != std::string_view::npos && dirs.empty()) dirs = ".";
  }
  return Error::New(msg::NotFoundInPath(name));
}

bool hasNul(std::string_view s) { return s.find('\0') != std::string_view::npos; }

// Pipe is a pipe whose ends are close-on-exec and above standard error,
// so that moving the write end onto 1 or 2 in the child is a real move.
struct Pipe {
  int r = -1, w = -1;
  ~Pipe() {
    if (r >= 0) ::close(r);
    if (w >= 0) ::close(w);
  }
};

// Moves fd to the lowest free number from 3 up; on failure fd is unchanged, so its Pipe still
// closes it. New pipes land on 0 to 2 when this process has those closed. If err.w were 1, the
// child's first dup2 would overwrite it before the second could copy it.
int liftAboveStdio(int& fd) {
  if (fd > STDERR_FILENO) return 0;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (moved < 0) return errno;
  ::close(fd);
  fd = moved;
  return 0;
}

int makePipe(Pipe& p) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
  // Stored before the lifting, so that a failure below still leaves both ends to the destructor.
  p.r = fds[0];
  p.w = fds[1];
  if (int err = liftAboveStdio(p.r)) return err;
  return liftAboveStdio(p.w);
}

// ChildPlan is everything the child needs, made before it exists: it
// runs in this process's memory until it execs, so it may only make
// system calls, and only direct ones (the C library's wrappers of some of
// them are watched by the sanitizers, whose state the child must not
// touch).
struct ChildPlan {
  const char* path;
  char* const* argv;
  char* const* envp;
  int out, err;  // the write ends for standard output and standard error
  int report;    // close-on-exec: gets errno when the exec fails
  pid_t parent;
};

// The kernel's sigaction, as rt_sigaction takes it.
struct KernelSigaction {
  void (*handler)(int);
  unsigned long flags;
  void (*restorer)();
  uint64_t mask;
};

// childMain puts the child in a process group of its own (so that ending
// the plugin ends what it started), asks for SIGTERM when kelvane ends,
// moves the pipes onto standard output and standard error, closes every
// other descriptor, gives every signal its default action, unblocks them
// all, and execs.
[[noreturn, gnu::no_sanitize("address", "thread", "undefined")]] void childMain(const ChildPlan& p) {
  long rc = ::syscall(SYS_setpgid, 0, 0);
  if (rc == 0) rc = ::syscall(SYS_prctl, PR_SET_PDEATHSIG, SIGTERM, 0, 0, 0);
  // kelvane may have ended before the request was made.
  if (rc == 0 && ::syscall(SYS_getppid) != p.parent) ::syscall(SYS_exit_group, 1);
  if (rc == 0) rc = ::syscall(SYS_dup3, p.out, STDOUT_FILENO, 0);
  if (rc >= 0) rc = ::syscall(SYS_dup3, p.err, STDERR_FILENO, 0);
  if (rc >= 0 && p.report > STDERR_FILENO + 1) rc = ::syscall(SYS_close_range, STDERR_FILENO + 1, p.report - 1, 0);
  if (rc >= 0) rc = ::syscall(SYS_close_range, p.report + 1, ~0U, 0);
  if (rc >= 0) {
    const KernelSigaction dfl{SIG_DFL, 0, nullptr, 0};
    for (int sig = 1; sig < _NSIG; ++sig) {
      if (sig != SIGKILL && sig != SIGSTOP) ::syscall(SYS_rt_sigaction, sig, &dfl, nullptr, sizeof(uint64_t));
    }
    const uint64_t none = 0;
    rc = ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &none, nullptr, sizeof none);
  }
  if (rc >= 0) ::syscall(SYS_execve, p.path, p.argv, p.envp);
  const int err = errno;
  ::syscall(SYS_write, p.report, &err, sizeof err);
  for (;;) ::syscall(SYS_exit_group, 127);
}

// spawnChild makes the child as the C library's posix_spawn does: it
// shares this process's memory and this thread waits until it has exec'd
// or failed. (Under ThreadSanitizer, vfork is a fork.) It returns the
// child's pid, or -errno.
pid_t spawnChild(const ChildPlan& plan) {
  const pid_t pid = ::vfork();
  if (pid == 0) childMain(plan);
  return pid < 0 ? -errno : pid;
}

std::string signalText(int sig) {
  const char* d = ::sigdescr_np(sig);
  // Real-time signals, for example, have no description, so 34 gives "signal 34".
  if (d == nullptr) return "signal " + std::to_string(sig);
  std::string s = d;
  if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z') s[0] = static_cast<char>(s[0] - 'A' + 'a');
  return s;
}

}  // namespace

Result<Child> Spawn(const std::string& path, const std::vector<std::string>& args,
                    const std::vector<std::string>& env) {
  if (path.empty()) return Error::New(std::string(msg::kNoCommand));
  std::string resolved = path;
  if (path.find('/') == std::string::npos) {
    Result<std::string> found = lookPath(path);
    if (!found.ok()) return found.error();
    resolved = std::move(*found);
  }
  for (const std::string& e : env) {
    if (hasNul(e)) return Error::New(std::string(msg::kEnvNul));
  }
  bool nul = hasNul(path);
  for (const std::string& a : args) nul = nul || hasNul(a);
  if (nul) return Error::New(msg::StartFailed(resolved, internal::ErrnoText(EINVAL)));

  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  envp.reserve(env.size() + 1);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  Pipe out, err;
  if (int e = makePipe(out); e != 0) return Error::New(msg::PipeFailed(internal::ErrnoText(e)));
  if (int e = makePipe(err); e != 0) return Error::New(msg::PipeFailed(internal::ErrnoText(e)));

  Pipe report;
  if (int e = makePipe(report); e != 0) return Error::New(msg::PipeFailed(internal::ErrnoText(e)));
  const ChildPlan plan{resolved.c_str(), argv.data(), envp.data(), out.w, err.w, report.w, ::getpid()};
  pid_t pid = -1;
  if (Error e = internal::OnSpawnerThread([&] { pid = spawnChild(plan); })) return e;
  if (pid < 0) return Error::New(msg::StartFailed(resolved, internal::ErrnoText(-pid)));
  ::close(report.w);
  report.w = -1;
  int execErr = 0;
  ssize_t n;
  while ((n = ::read(report.r, &execErr, sizeof execErr)) < 0 && errno == EINTR) {
  }
  if (n > 0) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return Error::New(msg::StartFailed(resolved, internal::ErrnoText(execErr)));
  }

  Child c;
  c.pid = pid;
  c.stdoutFd = out.r;
  c.stderrFd = err.r;
  out.r = err.r = -1;  // the caller's now; the write ends close with the Pipes
  return c;
}

std::vector<std::string> ChildEnvironment(std::span<const std::string> configured,
                                          std::span<const std::string> extra) {
  std::vector<std::string_view> all;
  all.insert(all.end(), configured.begin(), configured.end());
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) all.emplace_back(*e);
  all.insert(all.end(), extra.begin(), extra.end());

  // Walk from the end, so the last entry of each name is the one kept.
  std::vector<std::string> out;
  std::unordered_set<std::string_view> seen;
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    const std::string_view kv = *it;
    size_t eq = kv.find('=');
    if (eq == 0) {
      // A name may begin with '=' (some systems keep such entries).
      const size_t next = kv.find('=', 1);
      // For "=A=1" the second '=' ends the name, which is "=A"; without a second one the name is
      // empty.
      eq = next == std::string_view::npos ? 0 : next;
    }
    if (eq == std::string_view::npos) {
      if (!kv.empty()) out.emplace_back(kv);
      continue;
    }
    if (!seen.insert(kv.substr(0, eq)).second) continue;
    out.emplace_back(kv);
  }
  // out was filled backwards: A=1, B=2, A=3 left A=3, B=2 in it, which is returned as B=2, A=3.
  return {out.rbegin(), out.rend()};
}

std::string ExitText(int status) {
  if (WIFEXITED(status)) {
    const int code = WEXITSTATUS(status);
    return code == 0 ? std::string() : "exit status " + std::to_string(code);
  }
  // An exit code of 3 arrives as status 768 (3 << 8), a death by signal 9 as 9. WCOREDUMP has a
  // meaning only once WIFSIGNALED holds.
  if (WIFSIGNALED(status)) {
    std::string s = "signal: " + signalText(WTERMSIG(status));
    if (WCOREDUMP(status)) s += " (core dumped)";
    return s;
  }
  if (WIFSTOPPED(status)) return "stop signal: " + signalText(WSTOPSIG(status));
  if (WIFCONTINUED(status)) return "continued";
  return "unknown status " + std::to_string(status);
}

}  // namespace kelvane::launcher
