/*
 * Declares a command that owns its Meta by value, so when that Meta's FlagSet wraps the ui, this
 * command's copy changes and not the caller's.
 */
#ifndef KELVANE_CMD_COMMAND_FMT_H_
#define KELVANE_CMD_COMMAND_FMT_H_

#include "cmd/command/command.h"
#include "cmd/command/meta.h"

namespace kelvane::command {

class FmtCommand final : public Command {
 public:
  explicit FmtCommand(Meta meta) : meta_(std::move(meta)) {}
  int Run(const std::vector<std::string>& args) override;
  std::string Help() const override;
  std::string Synopsis() const override { return "Format Kelvane policy to a canonical format"; }

 private:
  Meta meta_;
};

}  // namespace kelvane::command

#endif  // KELVANE_CMD_COMMAND_FMT_H_
