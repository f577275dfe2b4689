/*
 * Declares the command that evaluates a policy file; it keeps its own Meta, from which Run takes
 * the flag set, the message output and the colours.
 */
#ifndef KELVANE_CMD_COMMAND_APPLY_H_
#define KELVANE_CMD_COMMAND_APPLY_H_

#include "cmd/command/command.h"
#include "cmd/command/meta.h"

namespace kelvane::command {

class ApplyCommand final : public Command {
 public:
  explicit ApplyCommand(Meta meta) : meta_(std::move(meta)) {}
  int Run(const std::vector<std::string>& args) override;
  std::string Help() const override;
  std::string Synopsis() const override { return "Execute a policy and output the result"; }

 private:
  Meta meta_;
};

}  // namespace kelvane::command

#endif  // KELVANE_CMD_COMMAND_APPLY_H_
