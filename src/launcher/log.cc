#include "launcher/log.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "absl/strings/str_format.h"
#include "absl/time/clock.h"
#include "base/text.h"
#include "base/time_zone.h"

namespace kelvane::launcher {
namespace {

constexpr int kMaxListDepth = 100;

bool needsQuotes(std::string_view s) { return s.find_first_of(" \t\r\n") != std::string_view::npos; }

void appendQuotedIfNeeded(std::string& out, std::string_view s) {
  if (needsQuotes(s)) {
    out += '"';
    out += s;
    out += '"';
  } else {
    out += s;
  }
}

// appendPlain appends v without the quotes that whitespace asks for.
void appendPlain(std::string& out, const LogValue& v, int depth) {
  switch (v.kind()) {
    case LogValue::Kind::kString:
    case LogValue::Kind::kOther: out += v.text(); return;
    case LogValue::Kind::kInt: out += std::to_string(v.integer()); return;
    case LogValue::Kind::kList: break;
  }
  // Bounds the recursion: the outermost list has depth 0, so a list inside 100 others prints as
  // "...".
  if (depth >= kMaxListDepth) {
    out += "...";
    return;
  }
  out += '[';
  bool first = true;
  for (const LogValue& e : v.elements()) {
    if (!first) out += ", ";
    first = false;
    // Each element is rendered on its own first, so quotes go around just the elements with white
    // space: "a b" and "c" give ["a b", c]. Render then quotes the whole text once more, because
    // it contains spaces; inner quotes are not escaped.
    std::string text;
    appendPlain(text, e, depth + 1);
    appendQuotedIfNeeded(out, text);
  }
  out += ']';
}

// write may take only part of the data, so the loop goes on with the rest, and it retries after a
// signal. On another error the remaining text is dropped.
void writeAll(int fd, std::string_view s) {
  while (!s.empty()) {
    const ssize_t n = ::write(fd, s.data(), s.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    s.remove_prefix(static_cast<size_t>(n));
  }
}

// The sign is written apart so that width counts digits only: -5 with width 4 gives -0005, where
// the format alone would give -005.
void appendPadded(std::string& out, int64_t v, int width) {
  if (v < 0) {
    out += '-';
    v = -v;
  }
  absl::StrAppendFormat(&out, "%0*d", width, v);
}

}  // namespace

std::string LogValue::Render() const {
  std::string plain;
  appendPlain(plain, *this, 0);
  // Whether to quote is decided on the text as it is; the escapes then
  // keep its line feeds and other controls off the terminal.
  const bool quote = needsQuotes(plain);
  std::string out;
  out.reserve(plain.size() + 2);
  if (quote) out += '"';
  text::AppendEscapedControls(out, plain);
  if (quote) out += '"';
  return out;
}

std::vector<Pair> KeyValues(std::initializer_list<LogValue> keysAndValues) {
  std::vector<Pair> out;
  for (auto it = keysAndValues.begin(); it != keysAndValues.end(); ++it) {
    std::string key;
    appendPlain(key, *it, 0);
    // Steps from the key to its value. With an odd number of items the last key gets "<unknown>",
    // and the loop must end there, since another ++it would go past the end.
    if (++it == keysAndValues.end()) {
      out.push_back({std::move(key), LogValue::String("<unknown>")});
      break;
    }
    out.push_back({std::move(key), *it});
  }
  return out;
}

std::string FormatLogTime(absl::Time t, absl::TimeZone tz) {
  const absl::TimeZone::CivilInfo ci = tz.At(t);
  std::string out;
  out.reserve(32);
  appendPadded(out, ci.cs.year(), 4);
  absl::StrAppendFormat(&out, "-%02d-%02dT%02d:%02d:%02d.%03d", ci.cs.month(), ci.cs.day(), ci.cs.hour(),
                        ci.cs.minute(), ci.cs.second(), absl::ToInt64Milliseconds(ci.subsecond));
  if (ci.offset == 0) {
    out += 'Z';
  } else {
    // Taking the absolute value first keeps both parts positive: an offset of -12600 seconds is
    // 210 minutes and prints as -0330.
    const int minutes = std::abs(ci.offset) / 60;
    absl::StrAppendFormat(&out, "%c%02d%02d", ci.offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
  }
  return out;
}

// The tags are all seven characters wide, with a space after the shorter ones, so the text after
// them lines up.
std::string_view LevelTag(Level level) {
  switch (level) {
    case Level::kTrace: return "[TRACE]";
    case Level::kDebug: return "[DEBUG]";
    case Level::kInfo: return "[INFO] ";
    case Level::kWarn: return "[WARN] ";
    case Level::kError: return "[ERROR]";
  }
  return "[?????]";
}

struct Logger::Shared {
  std::mutex mu;
  Sink sink;
};

Logger::Logger(std::string name, Level level, Sink sink)
    : name_(std::move(name)), level_(level), shared_(std::make_shared<Shared>()) {
  shared_->sink = sink ? std::move(sink) : Sink([](std::string_view line) { writeAll(STDERR_FILENO, line); });
}

Logger Logger::Named(std::string_view sub) const {
  std::string name = name_.empty() ? std::string(sub) : name_ + "." + std::string(sub);
  return Logger(std::move(name), level_, shared_);
}

void Logger::Log(Level level, std::string_view msg, std::vector<Pair> pairs, std::optional<absl::Time> now) const {
  if (!Enabled(level)) return;
  std::string line = FormatLogTime(now.value_or(absl::Now()), timezone::LocalZone());
  line += ' ';
  line += LevelTag(level);
  line += ' ';
  if (!name_.empty()) {
    text::AppendEscapedControls(line, name_);
    line += ": ";
  }
  text::AppendEscapedControls(line, msg);
  if (!pairs.empty()) {
    line += ':';
    for (const Pair& p : pairs) {
      line += ' ';
      text::AppendEscapedControls(line, p.key);
      line += '=';
      line += p.value.Render();
    }
  }
  line += '\n';
  std::lock_guard lock(shared_->mu);
  shared_->sink(line);
}

}  // namespace kelvane::launcher
