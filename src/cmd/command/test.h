/*
 * Declares a command whose Run is not const, since calling FlagSet on the Meta it holds replaces
 * that Meta's ui and binds its flagColor.
 */
#ifndef KELVANE_CMD_COMMAND_TEST_H_
#define KELVANE_CMD_COMMAND_TEST_H_

#include "cmd/command/command.h"
#include "cmd/command/meta.h"

namespace kelvane::command {

class TestCommand final : public Command {
 public:
  explicit TestCommand(Meta meta) : meta_(std::move(meta)) {}
  int Run(const std::vector<std::string>& args) override;
  std::string Help() const override;
  std::string Synopsis() const override { return "Test policies"; }

 private:
  Meta meta_;
};

}  // namespace kelvane::command

#endif  // KELVANE_CMD_COMMAND_TEST_H_
