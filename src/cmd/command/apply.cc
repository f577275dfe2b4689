#include "cmd/command/apply.h"

#include "base/text.h"
#include "base/file.h"
#include "base/path.h"
#include "cmd/config/config.h"
#include "cmd/config/global_flag.h"
#include "cmd/config/limit_flags.h"
#include "cmd/format/rule.h"
#include "lang/parser/parser.h"
#include "runtime/eval/error.h"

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

}  // namespace

std::string ApplyCommand::Help() const { return std::string(text::TrimSpace(kApplyHelp)); }

int ApplyCommand::Run(const std::vector<std::string>& args) {
  auto fs = meta_.FlagSet("apply", 0);
  bool trace = false;
  std::string configPath;
  config::GlobalFlag globals;
  config::LimitFlags limits;
  fs->BoolVar(&trace, "trace", false, "");
  fs->StringVar(&configPath, "config", "", "");
  fs->Var(&globals, "global", "");
  limits.Register(*fs);
  fs->SetUsage([this] { meta_.ui->Error(Help()); });
  if (fs->Parse(args)) return 1;
  command::Ui& ui = *meta_.ui;

  if (fs->Args().empty()) {
    ui.Error("Error: A policy file is required as an argument.");
    ui.Error("\n" + Help());
    return 1;
  }
  const std::string policyPath = fs->Args()[0];
  // The policy is opened now and read only after the configuration and
  // modules, so that a read failure is a parse error and a policy sharing a
  // stream with the configuration leaves the first read to it.
  Result<file::File> policyFile = file::File::Open(policyPath);
  if (!policyFile.ok()) {
    ui.Error("Error reading policy: " + policyFile.error().Message());
    return 1;
  }
  const std::string fileName = path::Base(policyPath);

  // The configuration: kelvane.json unless -config names one; a missing
  // default file means no configuration.
  const bool defaultConfig = configPath.empty();
  if (defaultConfig) configPath = "kelvane.json";
  config::Config cfg;
  Result<config::Config> read = config::ReadJSONFile(configPath);
  if (!read.ok()) {
    if (!defaultConfig || !file::NotFound(read.error())) {
      ui.Error("Error reading config: " + read.error().Message());
      return 1;
    }
    cfg = config::Config::Merge(nullptr, nullptr);
  } else {
    cfg = std::move(*read);
  }
  for (auto& [name, value] : globals.values) cfg.Global[name] = value;

  auto fset = std::make_shared<token::FileSet>();
  Error modErr;
  std::map<std::string, config::Module> modules = cfg.ParseModules(fset, nullptr, "", modErr);
  if (modErr) {
    ui.Error("Error parsing modules: " + modErr.Message());
    return 1;
  }
  Result<std::string> source = policyFile->ReadAll();
  if (!source.ok()) {
    ui.Error("Error parsing policy: " + source.error().Message());
    return 1;
  }
  parser::FileResult parsed = parser::ParseFile(*fset, fileName, *source);
  if (parsed.err) {
    ui.Error("Error parsing policy: " + parsed.err.Message());
    return 1;
  }

  std::shared_ptr<trace::Trace> tr = cfg.Eval(parsed.file, modules, fset, limits.limits);
  const command::Colorize color = meta_.Colorize();
  int code = 0;
  bool showTrace = trace;
  if (tr->Err) {
    showTrace = true;
    if (tr->Err.As<eval::EvalError>() != nullptr) {
      ui.Error("Runtime error while running the policy:\n\n" + tr->Err.Message() +
               "\n\nA runtime error is a non-recoverable error and always represents a bug\n"
               "in the policy. When a runtime error is experienced, the result of the\n"
               "policy is \"false\". Please fix the error above and try again.");
      code = 3;
    } else if (tr->Err.As<eval::UndefError>() != nullptr) {
      ui.Error(tr->Err.Message());
      code = 2;
    } else {
      ui.Error("Unexpected error while running the policy:\n\n" + tr->Err.Message());
      code = 9;
    }
  } else if (tr->Result) {
    ui.Output(color.Color("[reset][bold][green]Pass"));
  } else {
    showTrace = true;
    ui.Output(color.Color("[reset][bold][yellow]Fail"));
    code = 1;
  }

  if (showTrace) {
    ui.Output("");
    ui.Output(color.Color(
        "[reset][bold]Execution trace.[reset] The information below will show the values of all\n"
        "the rules evaluated and their intermediate boolean expressions. Note that\n"
        "some boolean expressions may be missing if short-circuit logic was taken."));
    ui.Output("");
    format::RuleTrace report{fset.get(), tr->Print, tr->Rules ? &*tr->Rules : nullptr, color};
    ui.Output(report.String());
  }
  return code;
}

}  // namespace kelvane::command
