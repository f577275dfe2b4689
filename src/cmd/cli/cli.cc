#include "cmd/cli/cli.h"

#include <algorithm>

namespace kelvane::cli {
namespace {

constexpr std::string_view kInvalidFlags =
    "Invalid flags before the subcommand. If these flags are for\n"
    "the subcommand, please put them after the subcommand.\n\n";

bool isHelpFlag(const std::string& a) { return a == "-h" || a == "-help" || a == "--help"; }

}  // namespace

HelpFunc BasicHelpFunc(std::string app) {
  return [app](const CommandTable& commands) {
    std::string out = "Usage: " + app + " [--version] [--help] <command> [<args>]\n\n";
    out += "Available commands are:\n";
    size_t width = 0;
    for (const auto& [name, _] : commands) width = std::max(width, name.size());
    for (const auto& [name, factory] : commands) {  // std::map: ascending byte order
      auto cmd = factory();
      // A command whose factory fails is left out of the list, though its name still counts
      // towards the column width.
      if (!cmd.ok()) continue;
      out += "    " + name + std::string(width - name.size(), ' ') + "    " +
             (*cmd)->Synopsis() + "\n";
    }
    return out;
  };
}

Result<int> CLI::Run() {
  bool isHelp = false;
  bool haveName = false;
  std::string name;
  std::vector<std::string> topFlags, subArgs;
  for (size_t i = 0; i < Args.size(); ++i) {
    const std::string& a = Args[i];
    if (a == "--") break;
    if (isHelpFlag(a)) {
      isHelp = true;
      continue;
    }
    if (haveName) continue;
    if (!a.empty() && a[0] == '-') {
      topFlags.push_back(a);
    } else if (!a.empty()) {
      haveName = true;
      name = a;
      subArgs.assign(Args.begin() + static_cast<long>(i) + 1, Args.end());
    }
  }

  auto writeHelp = [this](const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), HelpWriter);
    std::fputc('\n', HelpWriter);
  };

  if (isHelp && !haveName) {
    writeHelp(Help(Commands));
    return 0;
  }
  auto it = haveName ? Commands.find(name) : Commands.end();
  if (it == Commands.end()) {
    writeHelp(Help(Commands));
    return 127;
  }
  auto cmd = it->second();
  if (!cmd.ok()) return cmd.error();
  if (isHelp) {
    writeHelp((*cmd)->Help());
    return 0;
  }
  if (!topFlags.empty()) {
    std::fwrite(kInvalidFlags.data(), 1, kInvalidFlags.size(), HelpWriter);
    writeHelp((*cmd)->Help());
    return 1;
  }
  return (*cmd)->Run(subArgs);
}

}  // namespace kelvane::cli
