#include "cmd/command/version.h"

namespace kelvane::command {

int VersionCommand::Run(const std::vector<std::string>&) {
  std::string text = "Kelvane Simulator v" + Version;
  if (!VersionPrerelease.empty()) text += "-" + VersionPrerelease;
  meta_.ui->Output(text);
  return 0;
}

}  // namespace kelvane::command
