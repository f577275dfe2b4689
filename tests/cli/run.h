#ifndef KELVANE_TESTS_CLI_RUN_H_
#define KELVANE_TESTS_CLI_RUN_H_

// Runs the built kelvane binary as a child process and captures what it
// writes, for whole-program tests.

#include <string>
#include <vector>

namespace kelvane::clitest {

struct Outcome {
  std::string out;  // standard output
  std::string err;  // standard error
  int code = -1;    // exit code, or -signal when killed
};

struct RunOpts {
  std::string cwd;    // working directory; empty: inherit
  std::string input;  // standard input
};

Outcome Run(const std::vector<std::string>& args, const RunOpts& opts = {});

// Esc makes escape sequences readable in failure messages: ESC becomes \e.
std::string Esc(const std::string& s);

}  // namespace kelvane::clitest

#endif  // KELVANE_TESTS_CLI_RUN_H_
