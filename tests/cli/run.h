#ifndef KELVANE_TESTS_CLI_RUN_H_
#define KELVANE_TESTS_CLI_RUN_H_

// Runs the built kelvane binary as a child process and captures what it
// writes, for whole-program tests.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace kelvane::clitest {

// The head of the execution trace that apply prints without colours.
inline const std::string kTraceHeader =
    "\n"
    "Execution trace. The information below will show the values of all\n"
    "the rules evaluated and their intermediate boolean expressions. Note that\n"
    "some boolean expressions may be missing if short-circuit logic was taken.\n"
    "\n";

// red is a message in red, as apply prints its errors.
inline std::string red(const std::string& s) { return "\x1b[31m" + s + "\x1b[0m\x1b[0m\n"; }

struct Outcome {
  std::string out;  // standard output
  std::string err;  // standard error
  int code = -1;    // exit code, or -signal when killed
};

struct RunOpts {
  std::string cwd;    // working directory; empty: inherit
  std::string input;  // standard input
  // env holds "NAME=value" entries that kelvane gets on top of the test's
  // own environment; an entry replaces the test's entry of the same name.
  std::vector<std::string> env;
  // program runs instead of kelvane when set (a name without '/' is looked
  // up in PATH), for tools that check kelvane's output.
  std::string program;
  // stdoutTo sends kelvane's standard output to this file, opened for
  // writing (such as /dev/full), instead of capturing it; closeStdout
  // starts kelvane with its standard output closed.
  std::string stdoutTo;
  bool closeStdout = false;
};

Outcome Run(const std::vector<std::string>& args, const RunOpts& opts = {});

// Binary is the path of the kelvane binary that Run runs.
std::string Binary();

// Process is a kelvane that the test watches while it runs. Its outputs
// are read as the test waits on it. The destructor kills a kelvane that
// is still running and reaps it.
class Process {
 public:
  Process(const std::vector<std::string>& args, const RunOpts& opts = {});
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }
  // WaitForErr reads until standard error contains text, kelvane closes
  // its outputs, or timeout passes; it tells whether text arrived.
  bool WaitForErr(const std::string& text, std::chrono::milliseconds timeout);
  // Signal sends sig to kelvane.
  void Signal(int sig);
  // Wait reads both outputs to their end and reaps kelvane. After timeout
  // kelvane is killed (and the outcome's code is -SIGKILL).
  Outcome Wait(std::chrono::milliseconds timeout = std::chrono::minutes(5));

 private:
  // pump waits up to timeoutMs for output or room for input and handles
  // it; false when both outputs are closed and the input is written.
  bool pump(int timeoutMs);

  pid_t pid_ = -1;
  bool reaped_ = false;
  int out_ = -1, err_ = -1, in_ = -1;
  std::string input_;
  size_t written_ = 0;
  Outcome o_;
};

// Dir is a new directory under the temporary directory, removed with its
// contents at the end of the test.
class Dir {
 public:
  Dir();
  ~Dir();
  Dir(const Dir&) = delete;
  Dir& operator=(const Dir&) = delete;
  const std::string& path() const { return path_; }
  // Write writes text to the file at the relative path name, making the
  // directories it needs.
  void Write(const std::string& name, const std::string& text) const;

 private:
  std::string path_;
};

// Esc makes escape sequences readable in failure messages: ESC becomes \e.
std::string Esc(const std::string& s);

}  // namespace kelvane::clitest

#endif  // KELVANE_TESTS_CLI_RUN_H_
