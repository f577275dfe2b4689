#ifndef KELVANE_CMD_COMMAND_VERSION_H_
#define KELVANE_CMD_COMMAND_VERSION_H_

#include "base/version.h"
#include "cmd/command/command.h"
#include "cmd/command/meta.h"

namespace kelvane::command {

inline constexpr const char* kVersionPrerelease = "";

// VersionCommand prints "Kelvane Simulator v<version>". It takes no flags
// and ignores its arguments.
class VersionCommand final : public Command {
 public:
  explicit VersionCommand(Meta meta) : meta_(std::move(meta)) {}
  int Run(const std::vector<std::string>& args) override;
  std::string Help() const override { return ""; }
  std::string Synopsis() const override { return "Prints the Kelvane Simulator version"; }

  std::string Version = kelvane::kVersion;
  std::string VersionPrerelease = kVersionPrerelease;

 private:
  Meta meta_;
};

}  // namespace kelvane::command

#endif  // KELVANE_CMD_COMMAND_VERSION_H_
