#ifndef KELVANE_LAUNCHER_LOG_ENTRY_H_
#define KELVANE_LAUNCHER_LOG_ENTRY_H_

// Forwarding a plugin's output. A plugin may write structured log lines to
// its standard error, one JSON object per line:
//
//   {"@level":"info","@message":"hi","@timestamp":"2024-05-01T12:00:00.000000Z","k":"v"}
//
// which the launcher writes to its own log as an entry of that level;
// anything else is logged at debug as it is.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/log.h"

namespace kelvane::launcher {

struct LogEntry {
  Level level = Level::kDebug;
  std::string message;
  std::vector<Pair> pairs;
  bool operator==(const LogEntry&) const = default;
};

struct ParsedLine {
  LogEntry entry;
  // dropped is set when "@level" names no level we know (trace, debug,
  // info, warn, error; trimmed, any case); such an entry is not logged.
  bool dropped = false;
};

// ParseLogLine reads one line. It returns nullopt when the line is to be
// logged as plain text: it is not a JSON object, or "@message", "@level"
// or "@timestamp" is not a string, or "@timestamp" is not a time with six
// fractional digits and "Z" or a ±hh:mm offset. Otherwise the entry holds
// "@message" (empty when absent) and the other members as pairs sorted by
// key, followed by the pair "timestamp" in the log time form (in the offset
// given; 0001-01-01T00:00:00.000Z when absent). Values keep their JSON
// meaning: strings as text, numbers, true, false and null (<nil>) in their
// default textual form, arrays as lists and objects as "map[k:v ...]".
std::optional<ParsedLine> ParseLogLine(std::string_view line);

// ForwardLine logs one complete line of a plugin's standard error on
// logger (named "plugin.<base name>" by the launcher).
void ForwardLine(const Logger& logger, std::string_view line);

// kLineBuffer is the longest line the readers hand over whole.
inline constexpr size_t kLineBuffer = 65536;

// ForwardStderr reads fd until end of stream and forwards each line. A
// line longer than kLineBuffer comes in pieces, each logged at debug as it
// is. A read error is logged at error level ("reading plugin stderr") and
// ends the reading. fd is not closed.
//
// When stopFd is not -1, it stops the reading early: once stopFd is
// readable, the reader takes only what fd already holds (at most 1 MiB),
// forwards it (an unfinished last line as it is) and returns, although the
// other end may still be open. stopFd is only polled, never read, so
// that one descriptor can stop several readers.
void ForwardStderr(int fd, const Logger& logger, int stopFd = -1);

// ReadLines reads fd until end of stream or an error and calls each with
// every line, without its line feed and a carriage return before it; a
// line longer than kLineBuffer comes in pieces. stopFd stops it as it
// stops ForwardStderr. fd is not closed.
void ReadLines(int fd, const std::function<void(std::string_view)>& each, int stopFd = -1);

}  // namespace kelvane::launcher

#endif  // KELVANE_LAUNCHER_LOG_ENTRY_H_
