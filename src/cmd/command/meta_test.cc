#include "cmd/command/meta.h"

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

namespace kelvane::command {
namespace {

// Each message is logged as its channel's letter, the text and a newline, so one string comparison
// checks channel, content and order together.
struct RecordingUi final : Ui {
  std::string log;
  void Output(std::string_view m) override { log += "O:" + std::string(m) + "\n"; }
  void Info(std::string_view m) override { log += "I:" + std::string(m) + "\n"; }
  void Error(std::string_view m) override { log += "E:" + std::string(m) + "\n"; }
  void Warn(std::string_view m) override { log += "W:" + std::string(m) + "\n"; }
  Result<std::string> Ask(std::string_view q) override { return std::string(q); }
  Result<std::string> AskSecret(std::string_view q) override { return std::string(q); }
};

TEST(ColorizeUi, ColoursOnlyChannelsWithMarkup) {
  auto inner = std::make_shared<RecordingUi>();
  ColorizeUi ui(inner, markup::Colorize{});
  ui.ErrorColor = "[red]";
  ui.WarnColor = "[yellow]";
  ui.Error("boom");
  ui.Warn("careful");
  ui.Output("[green]kept");
  ui.Error("say [green]hi and [options]");
  EXPECT_EQ(inner->log,
            "E:\x1b[31mboom\x1b[0m\x1b[0m\n"
            "W:\x1b[33mcareful\x1b[0m\x1b[0m\n"
            "O:[green]kept\n"
            "E:\x1b[31msay \x1b[32mhi and [options]\x1b[0m\x1b[0m\n");
  EXPECT_EQ(*ui.Ask("q?"), "q?");
}

// The first failure is kept, whoever met it: a message of the sink's own
// or another writer's.
TEST(BasicUi, KeepsFirstWriteError) {
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  BasicUi ui(full);
  EXPECT_FALSE(ui.WriteError());
  ui.Output("lost");
  EXPECT_EQ(ui.WriteError().Message(), "No space left on device");
  ui.SetWriteError(kelvane::Error::New("later"));
  EXPECT_EQ(ui.WriteError().Message(), "No space left on device");
  std::fclose(full);

  BasicUi other(stderr);
  other.SetWriteError(kelvane::Error());
  EXPECT_FALSE(other.WriteError());
  other.SetWriteError(kelvane::Error::New("streamed report lost"));
  EXPECT_EQ(other.WriteError().Message(), "streamed report lost");
}

TEST(Meta, DiagnosticThenUsageInRedInOrder) {
  auto rec = std::make_shared<RecordingUi>();
  Meta m{rec, false};
  auto fs = m.FlagSet("apply", 0);
  // The callback reads m.ui when it is called, so it gets the wrapper that FlagSet installed and
  // not rec.
  fs->SetUsage([&] { m.ui->Error("Usage: x\n\nmore"); });
  Error err = fs->Parse({"-nope"});
  ASSERT_TRUE(err);
  EXPECT_EQ(rec->log,
            "E:\x1b[31mflag provided but not defined: -nope\x1b[0m\x1b[0m\n"
            "E:\x1b[31mUsage: x\n\nmore\x1b[0m\x1b[0m\n");
}

TEST(Meta, ColorFlag) {
  struct Case {
    std::vector<std::string> args;
    bool color;
  } cases[] = {
      {{}, true},
      {{"-color=false"}, false},
      {{"--color=false"}, false},
      {{"-color=0"}, false},
      {{"-color"}, true},
      {{"-color=false", "--color"}, true},
  };
  for (const auto& c : cases) {
    auto rec = std::make_shared<RecordingUi>();
    Meta m{rec, false};
    auto fs = m.FlagSet("fmt", 0);
    // FlagSet has built the wrapper before Parse runs, so the parsed value reaches m.Colorize()
    // but no longer changes how errors look.
    ASSERT_FALSE(fs->Parse(c.args));
    EXPECT_EQ(m.flagColor, c.color);
    EXPECT_EQ(m.Colorize().Color("[bold]x"), c.color ? "\x1b[1mx\x1b[0m" : "x");
    // Errors stay red whatever -color says.
    m.ui->Error("e");
    EXPECT_EQ(rec->log, "E:\x1b[31me\x1b[0m\x1b[0m\n");
  }
}

// NO_COLOR set and not empty turns colours off, errors included; an empty
// NO_COLOR is as if unset; -color=true still colours the results.
TEST(Meta, NoColorEnvironment) {
  struct Case {
    const char* env;  // nullptr: unset
    std::vector<std::string> args;
    bool color;
    std::string error;
  } cases[] = {
      {"1", {}, false, "E:e\n"},
      {"", {}, true, "E:\x1b[31me\x1b[0m\x1b[0m\n"},
      {nullptr, {}, true, "E:\x1b[31me\x1b[0m\x1b[0m\n"},
      {"1", {"-color=true"}, true, "E:e\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.env == nullptr ? "unset" : c.env);
    // The variable has to be set before FlagSet, which reads it once to choose both the flag's
    // default and the error colour.
    if (c.env == nullptr) {
      ::unsetenv("NO_COLOR");
    } else {
      ::setenv("NO_COLOR", c.env, 1);
    }
    auto rec = std::make_shared<RecordingUi>();
    Meta m{rec, false};
    auto fs = m.FlagSet("test", 0);
    ASSERT_FALSE(fs->Parse(c.args));
    EXPECT_EQ(m.flagColor, c.color);
    m.ui->Error("e");
    EXPECT_EQ(rec->log, c.error);
  }
  ::unsetenv("NO_COLOR");
}

}  // namespace
}  // namespace kelvane::command
