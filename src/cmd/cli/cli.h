#ifndef KELVANE_CMD_CLI_CLI_H_
#define KELVANE_CMD_CLI_CLI_H_

// The sub-command dispatcher: picks a command by exact name, answers help
// requests and misplaced flags, and runs the command. All of its own text
// (help, usage) goes to the help stream, standard error by default.

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "cmd/command/command.h"

namespace kelvane::cli {

using CommandFactory = std::function<Result<std::unique_ptr<command::Command>>()>;
using CommandTable = std::map<std::string, CommandFactory>;
using HelpFunc = std::function<std::string(const CommandTable&)>;

// BasicHelpFunc lists the commands and their synopses under a usage line
// for the application app.
HelpFunc BasicHelpFunc(std::string app);

struct CLI {
  std::vector<std::string> Args;
  CommandTable Commands;
  HelpFunc Help;
  std::FILE* HelpWriter = stderr;

  // Run returns the exit code, or an error when a factory fails.
  Result<int> Run();
};

}  // namespace kelvane::cli

#endif  // KELVANE_CMD_CLI_CLI_H_
