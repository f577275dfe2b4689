/*
 * Scans the arguments once to separate flags before the command name, the name itself and what
 * follows it, then decides between help, an error code and running the command. A command object
 * is built by its factory only when it is needed, either for its synopsis in the list or to be
 * run.
 */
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
  bool is_help = false;
  bool have_name = false;
  std::string name;
  std::vector<std::string> top_flags, sub_args;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Only the scan stops here. If the name came first, sub_args already holds everything after
    // it, so in "x -- -h" the command receives both "--" and "-h", and no help is shown.
    if (a == "--") break;
    if (isHelpFlag(a)) {
      is_help = true;
      continue;
    }
    // The scan goes on after the name only to find help flags; other arguments are already in
    // sub_args.
    if (have_name) continue;
    if (!a.empty() && a[0] == '-') {
      top_flags.push_back(a);
    } else if (!a.empty()) {
      have_name = true;
      name = a;
      sub_args.assign(args.begin() + static_cast<long>(i) + 1, args.end());
    }
  }

  auto writeHelp = [this](const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), help_writer);
    std::fputc('\n', help_writer);
  };

  if (is_help && !have_name) {
    writeHelp(help(commands));
    return 0;
  }
  auto it = have_name ? commands.find(name) : commands.end();
  if (it == commands.end()) {
    writeHelp(help(commands));
    return 127;
  }
  auto cmd = it->second();
  if (!cmd.ok()) return cmd.error();
  // Tested before top_flags, so a help request wins over misplaced flags and returns 0 rather than
  // 1.
  if (is_help) {
    writeHelp((*cmd)->Help());
    return 0;
  }
  if (!top_flags.empty()) {
    std::fwrite(kInvalidFlags.data(), 1, kInvalidFlags.size(), help_writer);
    writeHelp((*cmd)->Help());
    return 1;
  }
  return (*cmd)->Run(sub_args);
}

}  // namespace kelvane::cli
