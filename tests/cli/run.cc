#include "run.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace kelvane::clitest {
namespace {

// An entry without '=' is its own name, since find then gives npos and substr takes the whole
// string.
std::string envName(const std::string& entry) { return entry.substr(0, entry.find('=')); }

// environment is the test's environment with extra laid over it, less a
// NO_COLOR of the test's own: the expected outputs have colours.
std::vector<std::string> environment(const std::vector<std::string>& extra) {
  std::vector<std::string> out;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    // Only the inherited NO_COLOR is dropped here; one passed in extra is still appended below.
    bool replaced = envName(entry) == "NO_COLOR";
    for (const std::string& x : extra) replaced = replaced || envName(x) == envName(entry);
    if (!replaced) out.push_back(entry);
  }
  out.insert(out.end(), extra.begin(), extra.end());
  return out;
}

}  // namespace

Process::Process(const std::vector<std::string>& args, const RunOpts& opts) : input_(opts.input) {
  signal(SIGPIPE, SIG_IGN);  // the child may exit before reading its input
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) {
    throw std::runtime_error("pipe");
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  if (opts.closeStdout) {
    posix_spawn_file_actions_addclose(&fa, 1);
  } else if (!opts.stdoutTo.empty()) {
    posix_spawn_file_actions_addopen(&fa, 1, opts.stdoutTo.c_str(), O_WRONLY, 0);
  } else {
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  }
  posix_spawn_file_actions_adddup2(&fa, err[1], 2);
  if (!opts.cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, opts.cwd.c_str());
  // kelvane gets the signals that end it at their defaults, whatever the
  // test runner ignores.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);

  const std::string program = opts.program.empty() ? KELVANE_BINARY : opts.program;
  std::vector<std::string> argv_s = {program};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_s = environment(opts.env);
  std::vector<char*> envp;
  for (auto& e : env_s) envp.push_back(e.data());
  envp.push_back(nullptr);

  int rc = posix_spawnp(&pid_, program.c_str(), &fa, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  close(in[0]);
  close(out[1]);
  close(err[1]);
  out_ = out[0];
  err_ = err[0];
  in_ = in[1];
  if (input_.empty()) close(in_), in_ = -1;
  if (rc != 0) {
    reaped_ = true;
    throw std::runtime_error("spawn failed");
  }
}

Process::~Process() {
  if (!reaped_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  for (int fd : {out_, err_, in_}) {
    if (fd >= 0) close(fd);
  }
}

bool Process::pump(int timeoutMs) {
  pollfd fds[3] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}, {in_, POLLOUT, 0}};
  if (out_ < 0 && err_ < 0 && in_ < 0) return false;
  if (poll(fds, 3, timeoutMs) < 0) return errno == EINTR;
  for (int i = 0; i < 2; ++i) {
    int& fd = i == 0 ? out_ : err_;
    // Any event counts, not just POLLIN: a hangup with no data left must reach read, whose 0
    // closes the descriptor.
    if (fd >= 0 && fds[i].revents) {
      char buf[65536];
      ssize_t n = read(fd, buf, sizeof buf);
      if (n > 0) {
        (i == 0 ? o_.out : o_.err).append(buf, n);
      } else if (n == 0 || errno != EINTR) {
        close(fd);
        fd = -1;
      }
    }
  }
  if (in_ >= 0 && fds[2].revents) {
    ssize_t n = write(in_, input_.data() + written_, input_.size() - written_);
    if (n > 0) written_ += n;
    if (n <= 0 || written_ == input_.size()) {
      close(in_);
      in_ = -1;
    }
  }
  return true;
}

bool Process::WaitForErr(const std::string& text, std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (o_.err.find(text) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0 || (out_ < 0 && err_ < 0) || !pump(static_cast<int>(left.count()))) return false;
  }
  return true;
}

void Process::Signal(int sig) { kill(pid_, sig); }

Outcome Process::Wait(std::chrono::milliseconds timeout) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  bool killed = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0 && !killed) {
      kill(pid_, SIGKILL);
      killed = true;
    }
    // Outputs that something else still holds open are given up on.
    if (killed && left < -std::chrono::seconds(5)) break;
    // After the kill, one-second polls bring the loop back to the check above.
    if (!pump(killed ? 1000 : static_cast<int>(left.count()))) break;
  }
  int status = 0;
  waitpid(pid_, &status, 0);
  reaped_ = true;
  // For example, exit status 3 gives 3, and death by SIGKILL (9) gives -9.
  o_.code = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  return o_;
}

std::string Binary() { return KELVANE_BINARY; }

Outcome Run(const std::vector<std::string>& args, const RunOpts& opts) { return Process(args, opts).Wait(); }

Dir::Dir() {
  std::string t = (std::filesystem::temp_directory_path() / "kelvane-cli-test-XXXXXX").string();
  if (mkdtemp(t.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = t;
}

Dir::~Dir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void Dir::Write(const std::string& name, const std::string& text) const {
  const std::filesystem::path p = std::filesystem::path(path_) / name;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

std::string Esc(const std::string& s) {
  std::string r;
  for (char c : s) {
    if (c == '\x1b') {
      r += "\\e";
    } else {
      r += c;
    }
  }
  return r;
}

}  // namespace kelvane::clitest
