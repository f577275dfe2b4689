/*
 * Starts a program with its standard output and standard error on two new pipes, builds the
 * environment for such a program, and turns a wait status into text. Spawn finds the program,
 * rejects strings that contain a NUL, opens the pipes and then gives posix_spawn a list of actions
 * for the child. Failures come back as return values, and the Pipe destructors close every end the
 * result has not taken over. The caller waits for the process and can pass the status to ExitText.
 */
#include "launcher/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <unordered_set>

#include "launcher/internal/messages.h"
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

// allSignals is every signal. sigfillset leaves out the C library's two
// internal signals (32 and 33), and posix_spawn would then leave them
// ignored in the child, across the exec; their bits are set directly.
sigset_t allSignals() {
  sigset_t set;
  sigfillset(&set);
  constexpr int kBits = 8 * sizeof(set.__val[0]);
  for (int sig = 32; sig <= 33 && sig < SIGRTMIN; ++sig) {
    // Signal n is bit n - 1: with 64-bit words, 32 is bit 31 and 33 is bit 32 of the first word.
    set.__val[(sig - 1) / kBits] |= 1UL << ((sig - 1) % kBits);
  }
  return set;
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
  // The program sees the name as the caller gave it, not the resolved path. The pointers lead into
  // the caller's strings, which must stay unchanged until posix_spawn returns.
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

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  int rc = posix_spawn_file_actions_init(&actions);
  if (rc != 0) return Error::New(msg::StartFailed(resolved, internal::ErrnoText(rc)));
  rc = posix_spawnattr_init(&attr);
  if (rc != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return Error::New(msg::StartFailed(resolved, internal::ErrnoText(rc)));
  }
  sigset_t none;
  sigemptyset(&none);
  const sigset_t all = allSignals();
  // From here rc carries the first failure past the remaining steps to the one cleanup below. The
  // child runs the actions in this order: closefrom must come last, as it closes the original
  // write ends that the two dup2 calls copy.
  if (rc == 0) rc = posix_spawn_file_actions_adddup2(&actions, out.w, STDOUT_FILENO);
  if (rc == 0) rc = posix_spawn_file_actions_adddup2(&actions, err.w, STDERR_FILENO);
  if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  if (rc == 0) rc = posix_spawnattr_setsigmask(&attr, &none);
  // A signal ignored here would otherwise stay ignored across the exec. This set and the mask
  // count only with the flags set next.
  if (rc == 0) rc = posix_spawnattr_setsigdefault(&attr, &all);
  if (rc == 0) rc = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  // A failed exec is reported here, and the failed child already reaped.
  if (rc == 0) rc = posix_spawn(&pid, resolved.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return Error::New(msg::StartFailed(resolved, internal::ErrnoText(rc)));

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
