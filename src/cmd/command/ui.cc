#include "cmd/command/ui.h"

#include <cerrno>
#include <cstring>

namespace kelvane::command {

void BasicUi::write(std::string_view message) {
  // Flushed at once, so that a run ended by a signal keeps every message
  // it had written: a CI job that times out still shows its results.
  errno = 0;
  bool ok = std::fwrite(message.data(), 1, message.size(), out_) == message.size();
  ok = std::fputc('\n', out_) != EOF && ok;
  ok = std::fflush(out_) == 0 && ok;
  if (!ok) {
    // The reason is the system's, as in "No space left on device".
    SetWriteError(kelvane::Error::New(std::strerror(errno != 0 ? errno : EIO)));
    std::clearerr(out_);
  }
}

kelvane::Error BasicUi::WriteError() const {
  std::lock_guard l(mu_);
  return writeError_;
}

void BasicUi::SetWriteError(kelvane::Error err) {
  std::lock_guard l(mu_);
  if (!writeError_) writeError_ = std::move(err);
}

kelvane::Error Ui::Stream(const Writer& write) {
  std::string message;
  io::StringSink sink(message);
  kelvane::Error err = write(sink);
  Output(message);
  return err;
}

kelvane::Error BasicUi::Stream(const Writer& write) {
  io::FileSink sink(out_);
  kelvane::Error err = write(sink);
  sink.Write('\n');
  if (kelvane::Error werr = sink.Flush()) {
    SetWriteError(werr);
    if (!err) err = werr;
  }
  return err;
}

Result<std::string> BasicUi::Ask(std::string_view query) {
  if (!query.empty()) write(query);
  std::fflush(out_);
  std::string line;
  int c;
  while ((c = std::fgetc(stdin)) != EOF && c != '\n') line += static_cast<char>(c);
  if (c == EOF && line.empty()) return kelvane::Error::New("EOF");
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::string ColorizeUi::colorize(std::string_view message, const std::string& color) const {
  if (color.empty()) return std::string(message);
  std::string text;
  text.reserve(color.size() + message.size() + 7);
  text += color;
  text += message;
  text += "[reset]";
  return colorize_.Color(text);
}

}  // namespace kelvane::command
