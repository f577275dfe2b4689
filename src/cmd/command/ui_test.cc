/*
 * Checks that ColorizeUi colours a message only when its channel has markup, using an inner sink
 * that logs what reaches it with a letter for the channel.
 */
#include "cmd/command/ui.h"

#include <gtest/gtest.h>

namespace kelvane::command {
namespace {

// recordingUi keeps what reaches it.
struct recordingUi final : Ui {
  std::string log;
  void Output(std::string_view m) override { log += "O:" + std::string(m) + "\n"; }
  void Info(std::string_view m) override { log += "I:" + std::string(m) + "\n"; }
  void Error(std::string_view m) override { log += "E:" + std::string(m) + "\n"; }
  void Warn(std::string_view m) override { log += "W:" + std::string(m) + "\n"; }
  Result<std::string> Ask(std::string_view q) override { return std::string(q); }
  Result<std::string> AskSecret(std::string_view q) override { return std::string(q); }
};

TEST(ColorizeUi, ColoursOnlyChannelsWithMarkup) {
  auto inner = std::make_shared<recordingUi>();
  ColorizeUi ui(inner, markup::Colorize{});
  ui.error_color = "[red]";
  ui.warn_color = "[yellow]";
  ui.Error("boom");
  ui.Warn("careful");
  // output_color is empty, so this text skips the renderer and its [green] stays literal.
  ui.Output("[green]kept");
  ui.Error("say [green]hi and [options]");
  // Each coloured message ends in two resets: one from the "[reset]" that ColorizeUi appends, one
  // from the renderer itself. Markup inside a coloured message is rendered as well, while the
  // unknown [options] is kept.
  EXPECT_EQ(inner->log,
            "E:\x1b[31mboom\x1b[0m\x1b[0m\n"
            "W:\x1b[33mcareful\x1b[0m\x1b[0m\n"
            "O:[green]kept\n"
            "E:\x1b[31msay \x1b[32mhi and [options]\x1b[0m\x1b[0m\n");
  EXPECT_EQ(*ui.Ask("q?"), "q?");
}

}  // namespace
}  // namespace kelvane::command
