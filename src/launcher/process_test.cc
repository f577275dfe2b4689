#include "launcher/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace kelvane::launcher {
namespace {

// Reads until every write end of the pipe is closed, or until an error, which returns what has
// arrived so far. The descriptor stays open for the caller to close.
std::string readAll(int fd) {
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, n);
  return out;
}

struct Ran {
  std::string out, err;
  int status = -1;
};

// run spawns, reads both pipes to the end and waits. The outputs here are
// small, so reading one pipe after the other cannot block the child.
Ran run(const std::string& path, const std::vector<std::string>& args, const std::vector<std::string>& env) {
  Result<Child> c = Spawn(path, args, env);
  EXPECT_TRUE(c.ok()) << c.error().Message();
  if (!c.ok()) return {};
  Ran r;
  r.out = readAll(c->stdoutFd);
  r.err = readAll(c->stderrFd);
  close(c->stdoutFd);
  close(c->stderrFd);
  EXPECT_EQ(waitpid(c->pid, &r.status, 0), c->pid);
  return r;
}

// Counts the entries of /proc/self/fd, leaving out "." and "..".
int countOpenFds() {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
  closedir(d);
  return n - 1;  // the directory's own descriptor
}

TEST(Process, ChildGetsExactlyTheEnvironmentAndPipes) {
  const std::vector<std::string> env = {"FOO=from config", "BAR=2"};
  // HOME is not in env, so the third field must come out empty even if this process has it set.
  const Ran r = run("/bin/sh", {"-c", "echo \"$FOO|$BAR|$HOME\"; echo oops >&2; exit 3"}, env);
  EXPECT_EQ(r.out, "from config|2|\n");
  EXPECT_EQ(r.err, "oops\n");
  EXPECT_EQ(ExitText(r.status), "exit status 3");
}

TEST(Process, ChildSeesOnlyStandardDescriptors) {
  // A descriptor this process leaves inheritable must still not reach the child.
  const int leaked = dup(STDIN_FILENO);
  ASSERT_GE(leaked, 0);
  // Checks the premise: dup makes a descriptor without close-on-exec, so only the closing done in
  // the child can keep it out.
  ASSERT_EQ(fcntl(leaked, F_GETFD) & FD_CLOEXEC, 0);
  const Ran r = run("/bin/ls", {"/proc/self/fd"}, {});
  close(leaked);
  // 3 is the descriptor ls reads the directory with.
  EXPECT_EQ(r.out, "0\n1\n2\n3\n");
}

TEST(Process, ChildHasNoBlockedOrIgnoredSignals) {
  sigset_t usr1, old;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &usr1, &old), 0);
  struct sigaction ignore {}, saved {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGUSR2, &ignore, &saved), 0);
  // The child reports its own masks. Signal n is bit n - 1, so an inherited SIGUSR1, number 10 on
  // common Linux machines, would show as 200 in SigBlk.
  const Ran r = run("/bin/grep", {"-E", "^Sig(Blk|Ign)", "/proc/self/status"}, {});
  // Restored before the check, so that the later tests run with the usual signal state.
  sigaction(SIGUSR2, &saved, nullptr);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  EXPECT_EQ(r.out, "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
}

// The child leads a process group of its own, so that ending that group
// ends whatever the child starts.
TEST(Process, ChildLeadsItsOwnProcessGroup) {
  Result<Child> c = Spawn("/bin/sh", {"-c", "cut -d' ' -f5 /proc/$$/stat"}, {});
  ASSERT_TRUE(c.ok()) << c.error().Message();
  EXPECT_EQ(readAll(c->stdoutFd), std::to_string(c->pid) + "\n");
  close(c->stdoutFd);
  close(c->stderrFd);
  int status;
  EXPECT_EQ(waitpid(c->pid, &status, 0), c->pid);
}

TEST(Process, LooksUpNamesInPath) {
  // The name is looked up in this process's PATH; the empty environment is only what the child
  // gets.
  const Ran r = run("sh", {"-c", "exit 0"}, {});
  EXPECT_EQ(ExitText(r.status), "");
}

TEST(Process, StartFailuresLeaveNothingBehind) {
  char dir[] = "/tmp/launcher_test_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string plain = std::string(dir) + "/not-executable";
  // With no x bit for anyone, the exec is refused even for root.
  close(open(plain.c_str(), O_CREAT | O_WRONLY, 0644));
  const std::string script = std::string(dir) + "/no-interpreter";
  const int fd = open(script.c_str(), O_CREAT | O_WRONLY, 0755);
  // The literal is split because E is a hex digit and would otherwise become part of the \x
  // escape. The four bytes pass for the start of an ELF file but hold no usable header.
  ASSERT_EQ(write(fd, "\x7f" "ELF", 4), 4);
  // Closed before the spawn, as executing a file that is still open for writing fails with "text
  // file busy".
  close(fd);

  struct Case {
    std::string path;
    std::vector<std::string> args, env;
    std::string err;
  };
  // The cases fail at different stages: in the name lookup, in the checks before the pipes exist,
  // and in the exec itself, when the pipes are already open. The explicit lengths keep the NUL
  // bytes inside the strings.
  const Case cases[] = {
      {"kelvane-no-such-program", {}, {}, R"(exec: "kelvane-no-such-program": executable file not found in $PATH)"},
      {"/nonexistent/prog", {}, {}, "fork/exec /nonexistent/prog: no such file or directory"},
      {plain, {}, {}, "fork/exec " + plain + ": permission denied"},
      {dir, {}, {}, "fork/exec " + std::string(dir) + ": permission denied"},
      {script, {}, {}, "fork/exec " + script + ": exec format error"},
      {"", {}, {}, "exec: no command"},
      {"/bin/sh", {std::string("a\0b", 3)}, {}, "fork/exec /bin/sh: invalid argument"},
      {"/bin/sh", {}, {std::string("A=\0", 3)}, "exec: environment variable contains NUL"},
  };
  const int fdsBefore = countOpenFds();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Result<Child> child = Spawn(c.path, c.args, c.env);
    ASSERT_FALSE(child.ok());
    EXPECT_EQ(child.error().Message(), c.err);
  }
  EXPECT_EQ(countOpenFds(), fdsBefore);
  int status;
  // A child left unreaped by this or an earlier test would give its pid or 0 here instead of -1.
  EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);  // no child, so no zombie
  EXPECT_EQ(errno, ECHILD);
  unlink(plain.c_str());
  unlink(script.c_str());
  rmdir(dir);
}

TEST(Process, EnvironmentOrderAndOverrides) {
  ASSERT_EQ(setenv("KELVANE_LAUNCHER_TEST", "own", 1), 0);
  // The second entry loses to the value set above, so NOEQUALS moves up to index 1 in the result.
  const std::vector<std::string> configured = {"ONLY_CONFIGURED=1", "KELVANE_LAUNCHER_TEST=configured", "NOEQUALS",
                                               ""};
  const std::vector<std::string> extra = {"PLUGIN_MIN_PORT=10000", "X=1", "X=2"};
  const std::vector<std::string> env = ChildEnvironment(configured, extra);
  unsetenv("KELVANE_LAUNCHER_TEST");

  auto count = [&](std::string_view prefix) {
    int n = 0;
    for (const std::string& e : env) n += e.starts_with(prefix);
    return n;
  };
  // Five entries are certain: ONLY_CONFIGURED, NOEQUALS, the process's own test variable,
  // PLUGIN_MIN_PORT and the last X. The indexing below relies on them.
  ASSERT_GE(env.size(), 5u);
  EXPECT_EQ(env[0], "ONLY_CONFIGURED=1");
  EXPECT_EQ(env[1], "NOEQUALS");
  EXPECT_EQ(count(""), static_cast<int>(env.size()));
  EXPECT_EQ(count("KELVANE_LAUNCHER_TEST="), 1);
  EXPECT_NE(std::find(env.begin(), env.end(), "KELVANE_LAUNCHER_TEST=own"), env.end());
  // The extra entries come last, and the last X wins.
  EXPECT_EQ(std::vector<std::string>(env.end() - 2, env.end()),
            (std::vector<std::string>{"PLUGIN_MIN_PORT=10000", "X=2"}));
  EXPECT_EQ(count("X="), 1);
  EXPECT_EQ(std::find(env.begin(), env.end(), ""), env.end());
}

TEST(Process, DescribesExitStatus) {
  EXPECT_EQ(ExitText(0), "");
  Result<Child> c = Spawn("/bin/sleep", {"10"}, {});
  ASSERT_TRUE(c.ok()) << c.error().Message();
  kill(c->pid, SIGKILL);
  int status;
  ASSERT_EQ(waitpid(c->pid, &status, 0), c->pid);
  close(c->stdoutFd);
  close(c->stderrFd);
  EXPECT_EQ(ExitText(status), "signal: killed");
  // A status built by hand, 11 | 128 = 139, so the result does not depend on whether this machine
  // writes core dumps. The low seven bits are the signal, 0x80 the core flag.
  EXPECT_EQ(ExitText(SIGSEGV | 0x80), "signal: segmentation fault (core dumped)");
}

}  // namespace
}  // namespace kelvane::launcher
