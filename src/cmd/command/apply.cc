#include "cmd/command/apply.h"

#include "base/text.h"
#include "cmd/command/unavailable.h"

namespace kelvane::command {
namespace {

constexpr const char* kApplyHelp = R"(
Usage: kelvane apply [options] POLICY

  Execute the policy file specified by POLICY.

  This runs the policy and outputs whether the policy passed or failed.
  The exit code also reflects the status of the policy: 0 = pass, 1 = fail,
  2 = undefined (fail, but result was undefined), 3 = error.

  A configuration file is typically specified with -config to define the
  available imports, mock data, and global values. This is used to simulate
  a policy embedded within a host system.

Options:

  -config=path        Path to a configuration file to specify available imports,
                      mock data, globals, etc.

  -global key=value   Set global values. This will override any globals set
                      in the configuration. The value is a JSON value. If
                      the value doesn't start with a valid JSON starting
                      character, it is treated as a string.

  -trace              Always show main rule execution trace. This shows
                      intermediate boolean expression values. This always
                      shows for failed policies.
)";

// globalList collects the raw -global values.
class globalList final : public flag::Value {
 public:
  std::string String() const override { return ""; }
  Error Set(std::string_view text) override {
    values.emplace_back(text);
    return Error();
  }
  std::vector<std::string> values;
};

}  // namespace

std::string ApplyCommand::Help() const { return std::string(text::TrimSpace(kApplyHelp)); }

int ApplyCommand::Run(const std::vector<std::string>& args) {
  auto fs = meta_.FlagSet("apply", 0);
  bool trace = false;
  std::string config;
  globalList globals;
  fs->BoolVar(&trace, "trace", false, "");
  fs->StringVar(&config, "config", "", "");
  fs->Var(&globals, "global", "");
  fs->SetUsage([this] { meta_.ui->Error(Help()); });
  if (fs->Parse(args)) return 1;
  return NotAvailable(meta_, "apply");
}

}  // namespace kelvane::command
