#include "cmd/command/doc.h"

#include "base/text.h"
#include "cmd/command/unavailable.h"

namespace kelvane::command {
namespace {

constexpr const char* kDocHelp = R"(
Usage: kelvane doc [options] [FILE]

  Show the documentation for an import.

  FILE should be a path to a directory or explicit doc file. If this isn't
  specified, it defaults to the current directory. For directory values,
  Kelvane will look for a file named "doc.kelvane".
)";

}  // namespace

std::string DocCommand::Help() const { return std::string(text::TrimSpace(kDocHelp)); }

int DocCommand::Run(const std::vector<std::string>& args) {
  auto fs = meta_.FlagSet("doc", 0);
  fs->SetUsage([this] { meta_.ui->Error(Help()); });
  if (fs->Parse(args)) return 1;
  return NotAvailable(meta_, "doc");
}

}  // namespace kelvane::command
