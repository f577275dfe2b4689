#ifndef KELVANE_CMD_COMMANDS_H_
#define KELVANE_CMD_COMMANDS_H_

#include <memory>
#include <string>
#include <vector>

#include "cmd/cli/cli.h"
#include "cmd/command/ui.h"

namespace kelvane {

// Commands is the command table; every command gets a Meta over ui.
cli::CommandTable Commands(std::shared_ptr<command::BasicUi> ui);

// RewriteVersion turns the first -v, -version or --version anywhere in args
// into the version command: "version" followed by all of args.
std::vector<std::string> RewriteVersion(std::vector<std::string> args);

// RealMain runs the tool on the arguments after the program name and
// returns the process exit code. When a write to standard output failed,
// the run fails whatever the command returned: the code is 1 and standard
// error says why.
int RealMain(std::vector<std::string> args);

}  // namespace kelvane

#endif  // KELVANE_CMD_COMMANDS_H_
