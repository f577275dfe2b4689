#include "cmd/command/apply.h"

#include <functional>
#include <optional>
#include <string_view>

#include "base/file.h"
#include "base/path.h"
#include "base/sink.h"
#include "base/text.h"
#include "cmd/config/config.h"
#include "cmd/config/global_flag.h"
#include "cmd/command/profile_flags.h"
#include "cmd/config/limit_flags.h"
#include "engine/result.h"
#include "runtime/explain/explain.h"
#include "runtime/profile/profile.h"
#include "runtime/trace/report.h"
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

// The exit codes, as the help text gives them, and 9 for an error that
// is neither a runtime error nor an undefined result.
enum ExitCode { kPass = 0, kFail = 1, kUndefined = 2, kError = 3, kUnexpected = 9 };

ExitCode outcome(const trace::Trace& tr) {
  if (!tr.Err) return tr.Result ? kPass : kFail;
  if (tr.Err.As<eval::EvalError>() != nullptr) return kError;
  if (tr.Err.As<eval::UndefError>() != nullptr) return kUndefined;
  return kUnexpected;
}

// statusText is the exit code in the word that -json writes for it.
std::string_view statusText(ExitCode code) {
  switch (code) {
    case kPass: return "pass";
    case kFail: return "fail";
    case kUndefined: return "undefined";
    case kError: return "error";
    case kUnexpected: break;
  }
  return "unexpected";
}

}  // namespace

std::string ApplyCommand::Help() const { return std::string(text::TrimSpace(kApplyHelp)); }

int ApplyCommand::Run(const std::vector<std::string>& args) {
  auto fs = meta_.FlagSet("apply", 0);
  bool trace = false, jsonOut = false;
  std::string configPath;
  config::GlobalFlag globals;
  config::LimitFlags limits;
  fs->BoolVar(&trace, "trace", false, "");
  // -explain shows, for a policy that did not pass, only what decided its
  // result, with the values it saw, in place of the execution trace. Not
  // in the help text either.
  bool explain = false;
  fs->BoolVar(&explain, "explain", false, "");
  // -json writes the result and the trace as one JSON document (see
  // engine::WriteOutcomeJSON) instead of the text, with the same exit code.
  // Errors before the evaluation stay text. Not in the help text, which
  // stays as it is.
  fs->BoolVar(&jsonOut, "json", false, "");
  fs->StringVar(&configPath, "config", "", "");
  fs->Var(&globals, "global", "");
  limits.Register(*fs);
  ProfileFlags profile;
  profile.Register(*fs);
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

  std::function<bool(const trace::Trace&)> explainIf;
  if (explain) {
    explainIf = [](const trace::Trace& t) { return outcome(t) != kPass; };
  }
  std::shared_ptr<trace::Trace> tr = cfg.Eval(parsed.file, modules, fset, limits.Limits, false, explainIf, profile.on);
  const ExitCode code = outcome(*tr);
  if (jsonOut) {
    Error err = ui.Stream([&](io::Sink& out) {
      limits.Limits.Budget(out, false);
      return engine::WriteOutcomeJSON(out, *tr,
                                      {.Status = statusText(code),
                                       .Explain = explain,
                                       .ProfileTop = profile.on ? std::optional<size_t>(profile.top) : std::nullopt});
    });
    if (err) {
      ui.Error("Error writing the result as JSON: " + err.Message());
      return kUnexpected;
    }
    return code;
  }

  const markup::Colorize color = meta_.Colorize();
  // An outcome that could not be explained shows its trace as usual.
  const bool showExplanation = explain && code != kPass && tr->Explanation != nullptr && !tr->Explanation->Main.empty();
  const bool showTrace = trace || (code != kPass && !showExplanation);
  switch (code) {
    case kPass:
      ui.Output(color.Color("[reset][bold][green]Pass"));
      break;
    case kFail:
      ui.Output(color.Color("[reset][bold][yellow]Fail"));
      break;
    case kError:
      ui.Error("Runtime error while running the policy:\n\n" + tr->Err.Message() +
               "\n\nA runtime error is a non-recoverable error and always represents a bug\n"
               "in the policy. When a runtime error is experienced, the result of the\n"
               "policy is \"false\". Please fix the error above and try again.");
      break;
    case kUndefined:
      ui.Error(tr->Err.Message());
      break;
    case kUnexpected:
      ui.Error("Unexpected error while running the policy:\n\n" + tr->Err.Message());
      break;
  }

  if (showTrace) {
    ui.Output("");
    ui.Output(color.Color(
        "[reset][bold]Execution trace.[reset] The information below will show the values of all\n"
        "the rules evaluated and their intermediate boolean expressions. Note that\n"
        "some boolean expressions may be missing if short-circuit logic was taken."));
    ui.Output("");
    const trace::RuleReport report{
        .FileSet = fset.get(), .Messages = tr->Print, .Rules = tr->Rules ? &*tr->Rules : nullptr, .Color = color};
    ui.Stream([&](io::Sink& out) {
      limits.Limits.Budget(out, false);
      report.Write(out);
      if (out.spent() != io::Sink::Spent::kNothing) {
        out.Write(trace::CutShort(out.spent()));
        out.Write('\n');
      }
      return out.Err();
    });
  }
  if (showExplanation) {
    ui.Output("");
    ui.Output(color.Color(
        "[reset][bold]Explanation.[reset] Only the expressions that decided the result are shown,\n"
        "each with the values it was given."));
    ui.Output("");
    ui.Stream([&](io::Sink& out) {
      limits.Limits.Budget(out, false);
      // The print output is shown here when there is no trace to show it.
      if (!showTrace && !tr->Print.empty()) {
        const trace::RuleReport messages{
            .FileSet = fset.get(), .Messages = tr->Print, .Rules = nullptr, .Color = color};
        messages.Write(out);
      }
      explain::WriteText(tr->Explanation->Main, out, &color);
      return out.Err();
    });
  }
  // The profile comes last, after all of the usual output.
  if (profile.on && tr->Profile != nullptr) {
    ui.Output("");
    ui.Output(std::string(text::TrimSpace(profile::Text(*tr->Profile, profile.top))));
  }
  return code;
}

}  // namespace kelvane::command
