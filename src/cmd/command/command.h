#ifndef KELVANE_CMD_COMMAND_COMMAND_H_
#define KELVANE_CMD_COMMAND_COMMAND_H_

#include <string>
#include <vector>

namespace kelvane::command {

// Command is one sub-command of the tool.
class Command {
 public:
  virtual ~Command() = default;
  // Run receives the arguments after the command's name and returns the
  // process exit code.
  virtual int Run(const std::vector<std::string>& args) = 0;
  // Help is the usage text without surrounding white space.
  virtual std::string Help() const = 0;
  virtual std::string Synopsis() const = 0;
};

}  // namespace kelvane::command

#endif  // KELVANE_CMD_COMMAND_COMMAND_H_
