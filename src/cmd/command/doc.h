/*
 * Declares the command that prints an import's documentation; it keeps its own Meta, which
 * supplies the flag set and the output for Run.
 */
#ifndef KELVANE_CMD_COMMAND_DOC_H_
#define KELVANE_CMD_COMMAND_DOC_H_

#include "cmd/command/command.h"
#include "cmd/command/meta.h"

namespace kelvane::command {

class DocCommand final : public Command {
 public:
  explicit DocCommand(Meta meta) : meta_(std::move(meta)) {}
  int Run(const std::vector<std::string>& args) override;
  std::string Help() const override;
  std::string Synopsis() const override { return "Show documentation for an import from a doc file"; }

 private:
  Meta meta_;
};

}  // namespace kelvane::command

#endif  // KELVANE_CMD_COMMAND_DOC_H_
