#include "cmd/commands.h"

#include <cstdio>

#include "cmd/command/apply.h"
#include "cmd/command/doc.h"
#include "cmd/command/fmt.h"
#include "cmd/command/test.h"
#include "cmd/command/version.h"

namespace kelvane {
namespace {

template <class C>
cli::CommandFactory factory(std::shared_ptr<command::BasicUi> ui) {
  return [ui]() -> Result<std::unique_ptr<command::Command>> {
    return std::unique_ptr<command::Command>(
        std::make_unique<C>(command::Meta{.ui = ui, .flagColor = false, .output = ui}));
  };
}

// writeErrorExit tells on standard error, the one stream left, that the
// output was lost.
int writeErrorExit(const Error& err) {
  const std::string text = "Error writing output: " + err.Message() + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
  return 1;
}

}  // namespace

cli::CommandTable Commands(std::shared_ptr<command::BasicUi> ui) {
  return {
      {"apply", factory<command::ApplyCommand>(ui)},
      {"doc", factory<command::DocCommand>(ui)},
      {"fmt", factory<command::FmtCommand>(ui)},
      {"test", factory<command::TestCommand>(ui)},
      {"version", factory<command::VersionCommand>(ui)},
  };
}

std::vector<std::string> RewriteVersion(std::vector<std::string> args) {
  for (const std::string& a : args) {
    if (a == "-v" || a == "-version" || a == "--version") {
      // The insertion invalidates a and the loop's iterators, so the loop must end here. The
      // arguments apply -v become version apply -v.
      args.insert(args.begin(), "version");
      break;
    }
  }
  return args;
}

int RealMain(std::vector<std::string> args) {
  auto ui = std::make_shared<command::BasicUi>();
  cli::CLI c{.Args = RewriteVersion(std::move(args)),
             .Commands = Commands(ui),
             .Help = cli::BasicHelpFunc("kelvane")};
  Result<int> code = c.Run();
  if (!code.ok()) ui->Error("Error executing CLI: " + code.error().Message());
  if (Error err = ui->WriteError()) return writeErrorExit(err);
  return code.ok() ? *code : 1;
}

}  // namespace kelvane
