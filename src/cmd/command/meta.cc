#include "cmd/command/meta.h"

#include <cstdlib>

namespace kelvane::command {

bool NoColor() {
  const char* v = std::getenv("NO_COLOR");
  return v != nullptr && *v != '\0';
}

std::unique_ptr<flag::FlagSet> Meta::FlagSet(std::string name, FlagSetFlags) {
  auto fs = std::make_unique<flag::FlagSet>(std::move(name));
  // NO_COLOR (set and not empty) asks for no escape codes at all: -color
  // defaults to false and errors and warnings are plain. -color=true
  // still colours the results.
  const bool noColor = NoColor();
  fs->BoolVar(&flagColor, "color", !noColor, "");

  // Diagnostics arrive as text; each complete line becomes one error
  // message, forwarded before the parser goes on.
  fs->SetOutput([this, pending = std::string()](std::string_view text) mutable {
    pending.append(text);
    size_t start = 0;
    for (size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1) {
      std::string_view line(pending.data() + start, nl - start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      ui->Error(line);
    }
    pending.erase(0, start);
  });

  auto colored = std::make_shared<ColorizeUi>(ui, markup::Colorize{.disable = !flagColor});
  if (!noColor) {
    colored->ErrorColor = "[red]";
    colored->WarnColor = "[yellow]";
  }
  ui = std::make_shared<ConcurrentUi>(std::move(colored));
  return fs;
}

}  // namespace kelvane::command
