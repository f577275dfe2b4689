#ifndef KELVANE_CMD_COMMAND_META_H_
#define KELVANE_CMD_COMMAND_META_H_

// Meta is the base every command embeds: its message sink, its flag set
// with the common -color flag, and the colour renderer for its results.

#include <memory>
#include <string>

#include "base/colorize.h"
#include "cmd/command/ui.h"
#include "cmd/flag/flag.h"

namespace kelvane::command {

using FlagSetFlags = unsigned;

// NoColor reports whether the environment asks for no colours: NO_COLOR
// is set and not empty.
bool NoColor();

struct Meta {
  std::shared_ptr<command::Ui> ui;
  bool flagColor = false;
  // output is the base sink on standard output, when there is one: a
  // command that writes there other than through ui records a failed
  // write in it (SetWriteError), so that the run ends as failed.
  std::shared_ptr<BasicUi> output;

  // FlagSet makes the command's flag set with -color (default true, false
  // when NoColor), routes its diagnostics line by line to ui->Error, and
  // replaces ui by a serialised ColorizeUi that colours errors red and
  // warnings yellow (unless NoColor). The flag set writes to flagColor, so
  // it must not outlive this Meta.
  std::unique_ptr<flag::FlagSet> FlagSet(std::string name, FlagSetFlags flags);

  // Colorize returns the renderer settings that honour -color.
  markup::Colorize Colorize() const { return {.disable = !flagColor, .reset = true}; }
};

}  // namespace kelvane::command

#endif  // KELVANE_CMD_COMMAND_META_H_
