#include "cmd/command/test.h"

#include "base/text.h"
#include "cmd/command/unavailable.h"

namespace kelvane::command {
namespace {

constexpr const char* kTestHelp = R"(
Usage: kelvane test [options] [POLICY ...]

  Execute and verify behavior of policies.

  This runs the policy with a set of test case configurations and verifies
  that rules result in the expected values. Test cases are expected to be
  in "test/<policy>/*.json" files where "<policy>" is the name of the
  policy filename without an extension.

  You may specify a list of zero or more files or directories to search for
  policies. If nothing is specified, the current directory is searched.

Options:

  -run=regexp    Run only tests matching the regular expression pattern.
                 A '/' splits policy name and test case name.

  -verbose       Show tracing and log output for tests that succeed.
)";

}  // namespace

std::string TestCommand::Help() const { return std::string(text::TrimSpace(kTestHelp)); }

int TestCommand::Run(const std::vector<std::string>& args) {
  auto fs = meta_.FlagSet("test", 0);
  std::string run;
  bool verbose = false;
  fs->StringVar(&run, "run", "", "");
  fs->BoolVar(&verbose, "verbose", false, "");
  fs->BoolVar(&verbose, "v", false, "");
  fs->SetUsage([this] { meta_.ui->Error(Help()); });
  if (fs->Parse(args)) return 1;
  return NotAvailable(meta_, "test");
}

}  // namespace kelvane::command
