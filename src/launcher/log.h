#ifndef KELVANE_LAUNCHER_LOG_H_
#define KELVANE_LAUNCHER_LOG_H_

// The launcher's logger. Every entry is one line:
//
//   2024-05-01T12:00:00.123+0200 [DEBUG] plugin.myplugin: starting plugin: path=/opt/myplugin
//
// local time with milliseconds and the zone offset ("Z" for UTC), the
// level tag, the logger name and ": " (left out for a nameless logger), the
// message, and when key/value pairs are given ":" and " key=value" for
// each. The name, the message, keys and values are written with their
// control characters escaped (text::EscapeControls), so that whatever a
// plugin sends stays on its entry's line and never acts on the terminal.
// A logger and every logger Named from it share one sink and one
// mutex, so lines written by several threads never interleave.

#include <concepts>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "absl/time/time.h"

namespace kelvane::launcher {

enum class Level { kTrace, kDebug, kInfo, kWarn, kError };

// LogValue is the value of a key/value pair: a string, an integer, a list
// of values, or any other value already in its default textual form.
class LogValue {
 public:
  enum class Kind { kString, kInt, kList, kOther };

  static LogValue String(std::string s) { return LogValue(Kind::kString, std::move(s)); }
  static LogValue Int(int64_t i) {
    LogValue v(Kind::kInt, {});
    v.int_ = i;
    return v;
  }
  static LogValue List(std::vector<LogValue> elements) {
    LogValue v(Kind::kList, {});
    v.list_ = std::move(elements);
    return v;
  }
  static LogValue Other(std::string text) { return LogValue(Kind::kOther, std::move(text)); }

  LogValue() : LogValue(Kind::kString, {}) {}
  LogValue(const char* s) : LogValue(Kind::kString, s) {}             // NOLINT: implicit by design
  LogValue(std::string s) : LogValue(Kind::kString, std::move(s)) {}  // NOLINT
  LogValue(std::string_view s) : LogValue(Kind::kString, std::string(s)) {}  // NOLINT
  template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>)
  LogValue(T i) : LogValue(Int(static_cast<int64_t>(i))) {}  // NOLINT
  LogValue(bool b) : LogValue(Kind::kOther, b ? "true" : "false") {}  // NOLINT
  LogValue(char) = delete;

  Kind kind() const { return kind_; }
  // text is the string of kString and the text of kOther.
  const std::string& text() const { return text_; }
  int64_t integer() const { return int_; }
  const std::vector<LogValue>& elements() const { return list_; }

  // Render is the value as a log line writes it after "key=": strings as
  // they are, integers in decimal, lists as "[a, b]", others as given; a
  // text holding a space, tab, carriage return or line feed is enclosed in
  // double quotes, and then its control characters are escaped. Lists
  // nested deeper than 100 levels end in "...".
  std::string Render() const;

  bool operator==(const LogValue&) const = default;

 private:
  LogValue(Kind k, std::string text) : kind_(k), text_(std::move(text)) {}

  Kind kind_;
  std::string text_;
  int64_t int_ = 0;
  std::vector<LogValue> list_;
};

struct Pair {
  std::string key;
  LogValue value;
  bool operator==(const Pair&) const = default;
};

// KeyValues pairs up alternating keys and values; a last key without a
// value gets the value "<unknown>". Keys are written in their textual form.
std::vector<Pair> KeyValues(std::initializer_list<LogValue> keysAndValues);

// FormatLogTime is the time form of log lines in zone tz:
// "2006-01-02T15:04:05.000Z" or "...05.000-0700" (milliseconds truncated).
std::string FormatLogTime(absl::Time t, absl::TimeZone tz);

// LevelTag is "[TRACE]", "[DEBUG]", "[INFO] ", "[WARN] " or "[ERROR]".
std::string_view LevelTag(Level level);

// Logger is a cheap handle; copies share the sink and mutex. It is safe
// for concurrent use.
class Logger {
 public:
  // Sink receives one whole line, "\n" included, at a time, under the
  // logger's mutex. The default writes to standard error with one write
  // per line.
  using Sink = std::function<void(std::string_view line)>;

  Logger(std::string name, Level level, Sink sink = {});

  // Named returns a logger named name + "." + sub (sub alone for a nameless
  // logger) at the same level, with the same sink and mutex.
  Logger Named(std::string_view sub) const;

  const std::string& name() const { return name_; }
  Level level() const { return level_; }
  bool Enabled(Level l) const { return l >= level_; }

  // Log writes one entry unless level is below the logger's. now defaults
  // to the current time; the time is shown in the local zone.
  void Log(Level level, std::string_view msg, std::vector<Pair> pairs = {},
           std::optional<absl::Time> now = {}) const;
  void Trace(std::string_view msg, std::vector<Pair> pairs = {}) const { Log(Level::kTrace, msg, std::move(pairs)); }
  void Debug(std::string_view msg, std::vector<Pair> pairs = {}) const { Log(Level::kDebug, msg, std::move(pairs)); }
  void Info(std::string_view msg, std::vector<Pair> pairs = {}) const { Log(Level::kInfo, msg, std::move(pairs)); }
  void Warn(std::string_view msg, std::vector<Pair> pairs = {}) const { Log(Level::kWarn, msg, std::move(pairs)); }
  void Error(std::string_view msg, std::vector<Pair> pairs = {}) const { Log(Level::kError, msg, std::move(pairs)); }

 private:
  struct Shared;
  Logger(std::string name, Level level, std::shared_ptr<Shared> shared)
      : name_(std::move(name)), level_(level), shared_(std::move(shared)) {}

  std::string name_;
  Level level_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace kelvane::launcher

#endif  // KELVANE_LAUNCHER_LOG_H_
