#ifndef KELVANE_CMD_COMMAND_UI_H_
#define KELVANE_CMD_COMMAND_UI_H_

// Ui is the message sink of the commands. Every message, errors and
// warnings included, goes to standard output followed by a newline.

#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/colorize.h"
#include "base/sink.h"

namespace kelvane::command {

class Ui {
 public:
  virtual ~Ui() = default;
  virtual void Output(std::string_view message) = 0;
  virtual void Info(std::string_view message) = 0;
  virtual void Error(std::string_view message) = 0;
  virtual void Warn(std::string_view message) = 0;
  virtual Result<std::string> Ask(std::string_view query) = 0;
  virtual Result<std::string> AskSecret(std::string_view query) = 0;

  // Writer produces a long message piece by piece into a sink.
  using Writer = std::function<kelvane::Error(io::Sink&)>;
  // Stream writes the message that write produces, then a newline, as
  // Output would, and returns write's error. A sink that can, passes the
  // pieces on as they come, so that the message is never held whole;
  // this one gathers them and calls Output.
  virtual kelvane::Error Stream(const Writer& write);
};

// BasicUi writes each message and "\n" to one stream (standard output
// unless told otherwise); Ask reads one line from standard input.
//
// It remembers the first write to its stream that failed (a full disk, a
// closed stream), so that whoever runs a command can tell that its output
// was lost. Writers that write to the same stream by other means record
// their failures here too. WriteError and SetWriteError are thread-safe.
class BasicUi final : public Ui {
 public:
  explicit BasicUi(std::FILE* out = stdout) : out_(out) {}
  void Output(std::string_view message) override { write(message); }
  void Info(std::string_view message) override { write(message); }
  void Error(std::string_view message) override { write(message); }
  void Warn(std::string_view message) override { write(message); }
  Result<std::string> Ask(std::string_view query) override;
  Result<std::string> AskSecret(std::string_view query) override { return Ask(query); }
  kelvane::Error Stream(const Writer& write) override;

  // WriteError is the first failure recorded, or null.
  kelvane::Error WriteError() const;
  // SetWriteError records err unless a failure is recorded already; a null
  // err changes nothing.
  void SetWriteError(kelvane::Error err);

 private:
  void write(std::string_view message);
  std::FILE* out_;
  mutable std::mutex mu_;
  kelvane::Error writeError_;  // guarded by mu_
};

// ColorizeUi colours each message with its channel's markup and passes it
// on; an empty markup leaves the message untouched.
class ColorizeUi final : public Ui {
 public:
  ColorizeUi(std::shared_ptr<Ui> ui, markup::Colorize colorize) : ui_(std::move(ui)), colorize_(colorize) {}

  std::string OutputColor, InfoColor, ErrorColor, WarnColor;

  void Output(std::string_view m) override { ui_->Output(colorize(m, OutputColor)); }
  void Info(std::string_view m) override { ui_->Info(colorize(m, InfoColor)); }
  void Error(std::string_view m) override { ui_->Error(colorize(m, ErrorColor)); }
  void Warn(std::string_view m) override { ui_->Warn(colorize(m, WarnColor)); }
  Result<std::string> Ask(std::string_view q) override { return ui_->Ask(colorize(q, OutputColor)); }
  Result<std::string> AskSecret(std::string_view q) override {
    return ui_->AskSecret(colorize(q, OutputColor));
  }
  kelvane::Error Stream(const Writer& write) override {
    return OutputColor.empty() ? ui_->Stream(write) : Ui::Stream(write);
  }

 private:
  std::string colorize(std::string_view message, const std::string& color) const;

  std::shared_ptr<Ui> ui_;
  markup::Colorize colorize_;
};

// ConcurrentUi serialises every call to the inner sink, so that messages
// from several threads never interleave within one message.
class ConcurrentUi final : public Ui {
 public:
  explicit ConcurrentUi(std::shared_ptr<Ui> ui) : ui_(std::move(ui)) {}
  void Output(std::string_view m) override { std::lock_guard l(mu_); ui_->Output(m); }
  void Info(std::string_view m) override { std::lock_guard l(mu_); ui_->Info(m); }
  void Error(std::string_view m) override { std::lock_guard l(mu_); ui_->Error(m); }
  void Warn(std::string_view m) override { std::lock_guard l(mu_); ui_->Warn(m); }
  Result<std::string> Ask(std::string_view q) override { std::lock_guard l(mu_); return ui_->Ask(q); }
  Result<std::string> AskSecret(std::string_view q) override {
    std::lock_guard l(mu_);
    return ui_->AskSecret(q);
  }
  kelvane::Error Stream(const Writer& write) override {
    std::lock_guard l(mu_);
    return ui_->Stream(write);
  }

 private:
  std::mutex mu_;
  std::shared_ptr<Ui> ui_;
};

}  // namespace kelvane::command

#endif  // KELVANE_CMD_COMMAND_UI_H_
