#include "cmd/command/fmt.h"

#include "base/text.h"
#include "cmd/command/unavailable.h"

namespace kelvane::command {
namespace {

constexpr const char* kFmtHelp = R"(
Usage: kelvane fmt [options] FILE ...

  Formats files to a canonical format.

  Each FILE is rewritten to a canonical format by default (-write=true).
  If FILE is '-' then STDIN will be read and the formatted text will
  be written to STDOUT (as if -write=false).

Options:

  -write=true    Write formatted policy to the source file. If false,
                 output will go to stdout.
  -check=false   Don't format, only check if formatting is necessary.
                 Files that require formatting are printed, and a
                 non-zero exit code is returned if changes are required.
)";

}  // namespace

std::string FmtCommand::Help() const { return std::string(text::TrimSpace(kFmtHelp)); }

int FmtCommand::Run(const std::vector<std::string>& args) {
  auto fs = meta_.FlagSet("fmt", 0);
  bool write = true, check = false;
  fs->BoolVar(&write, "write", true, "");
  fs->BoolVar(&check, "check", false, "");
  fs->SetUsage([this] { meta_.ui->Error(Help()); });
  if (fs->Parse(args)) return 1;
  return NotAvailable(meta_, "fmt");
}

}  // namespace kelvane::command
