#include "launcher/log_entry.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>

#include "absl/time/civil_time.h"
#include "base/json_document.h"
#include "base/utf8.h"
#include "launcher/internal/messages.h"
#include "launcher/internal/text.h"

namespace kelvane::launcher {
namespace {

namespace msg = internal::msg;

// Values nested deeper than this are written as "...".
constexpr int kMaxDepth = 100;

// appendFloat writes f in its default textual form: the shortest digits
// that read back as f, in exponent form ("1e+06", "1.5e-07") when the
// decimal exponent is below -4 or at least 6, plain otherwise.
void appendFloat(std::string& out, double f) {
  if (!std::isfinite(f)) {
    out += std::isnan(f) ? "NaN" : f > 0 ? "+Inf" : "-Inf";
    return;
  }
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::scientific);
  const std::string_view sci(buf, r.ptr - buf);
  const size_t e = sci.find('e');
  int exp = 0;
  std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+'), sci.data() + sci.size(), exp);
  if (f != 0 && (exp < -4 || exp >= 6)) {
    out += sci;
    return;
  }
  r = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::fixed);
  out.append(buf, r.ptr - buf);
}

// sortedMembers gives an object's members by key; of repeated keys the
// last counts.
std::map<std::string_view, json::Node> sortedMembers(const json::Node& obj) {
  std::map<std::string_view, json::Node> out;
  for (const json::Node::Member& m : obj.Members()) out[m.key] = m.value;
  return out;
}

// appendValue writes n in its default textual form: arrays as "[a b]",
// objects as "map[k:v k2:v2]" with sorted keys, null as "<nil>".
void appendValue(std::string& out, const json::Node& n, int depth) {
  switch (n.kind()) {
    case json::Kind::kNull: out += "<nil>"; return;
    case json::Kind::kBool: out += n.AsBool() ? "true" : "false"; return;
    case json::Kind::kNumber: appendFloat(out, n.AsNumber()); return;
    case json::Kind::kString: out += n.AsString(); return;
    case json::Kind::kArray:
    case json::Kind::kObject: break;
  }
  if (depth >= kMaxDepth) {
    out += "...";
    return;
  }
  bool first = true;
  if (n.kind() == json::Kind::kArray) {
    out += '[';
    for (const json::Node& e : n.Elements()) {
      if (!first) out += ' ';
      first = false;
      appendValue(out, e, depth + 1);
    }
  } else {
    out += "map[";
    for (const auto& [key, value] : sortedMembers(n)) {
      if (!first) out += ' ';
      first = false;
      out += key;
      out += ':';
      appendValue(out, value, depth + 1);
    }
  }
  out += ']';
}

std::string valueText(const json::Node& n, int depth) {
  std::string out;
  appendValue(out, n, depth);
  return out;
}

LogValue toLogValue(const json::Node& n) {
  switch (n.kind()) {
    case json::Kind::kString: return LogValue::String(std::string(n.AsString()));
    case json::Kind::kArray: {
      std::vector<LogValue> elements;
      elements.reserve(n.size());
      for (const json::Node& e : n.Elements()) {
        elements.push_back(e.kind() == json::Kind::kString ? LogValue::String(std::string(e.AsString()))
                                                           : LogValue::Other(valueText(e, 1)));
      }
      return LogValue::List(std::move(elements));
    }
    default: return LogValue::Other(valueText(n, 0));
  }
}

struct Timestamp {
  absl::Time time;
  int offset;  // seconds east of UTC
};

// parseTimestamp reads "2006-01-02T15:04:05.000000Z" or the same with a
// "-07:00" offset in place of the Z: exactly six fractional digits; the
// hour may have one digit.
std::optional<Timestamp> parseTimestamp(std::string_view s) {
  size_t i = 0;
  auto digits = [&](int n, int& v) {
    if (s.size() - i < static_cast<size_t>(n)) return false;
    v = 0;
    for (int k = 0; k < n; ++k, ++i) {
      if (s[i] < '0' || s[i] > '9') return false;
      v = v * 10 + (s[i] - '0');
    }
    return true;
  };
  auto lit = [&](char c) {
    if (i >= s.size() || s[i] != c) return false;
    ++i;
    return true;
  };
  int year, month, day, hour, minute, second, micros;
  if (!digits(4, year) || !lit('-') || !digits(2, month) || !lit('-') || !digits(2, day) || !lit('T')) {
    return std::nullopt;
  }
  if (!digits(1, hour)) return std::nullopt;
  if (i < s.size() && s[i] >= '0' && s[i] <= '9') hour = hour * 10 + (s[i++] - '0');
  if (!lit(':') || !digits(2, minute) || !lit(':') || !digits(2, second) || !lit('.') || !digits(6, micros)) {
    return std::nullopt;
  }
  int offset = 0;
  if (!lit('Z')) {
    if (i >= s.size() || (s[i] != '+' && s[i] != '-')) return std::nullopt;
    const bool west = s[i++] == '-';
    int oh, om;
    if (!digits(2, oh) || !lit(':') || !digits(2, om) || oh > 24 || om > 60) return std::nullopt;
    offset = (oh * 60 + om) * 60 * (west ? -1 : 1);
  }
  if (i != s.size()) return std::nullopt;
  if (month < 1 || month > 12 || hour > 23 || minute > 59 || second > 59 || day < 1) return std::nullopt;
  const absl::CivilDay civil(year, month, day);
  if (civil.day() != day) return std::nullopt;  // normalised: past the end of the month
  const absl::Time t = absl::FromCivil(absl::CivilSecond(year, month, day, hour, minute, second), absl::UTCTimeZone()) -
                       absl::Seconds(offset) + absl::Microseconds(micros);
  return Timestamp{t, offset};
}

std::optional<Level> levelNamed(std::string_view name) {
  const std::string n = internal::ToLower(internal::TrimSpace(name));
  if (n == "trace") return Level::kTrace;
  if (n == "debug") return Level::kDebug;
  if (n == "info") return Level::kInfo;
  if (n == "warn") return Level::kWarn;
  if (n == "error") return Level::kError;
  return std::nullopt;
}

// validUTF8 replaces each byte that is not part of valid UTF-8 with U+FFFD,
// as a JSON reader that accepts any bytes in strings reads them.
std::string validUTF8(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 16);
  for (size_t i = 0; i < s.size();) {
    const utf8::Decoded d = utf8::DecodeRune(s.substr(i));
    if (d.rune == utf8::kRuneError && d.width == 1) {
      utf8::AppendRune(out, utf8::kRuneError);
    } else {
      out.append(s.substr(i, d.width));
    }
    i += d.width;
  }
  return out;
}

bool isJSONSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// balanced reports whether s has, outside strings, no more opening than
// closing brackets and no backslash, as every JSON text has. The JSON
// reader's index is sized for such texts only, so others must not reach
// it. (A backslash outside strings would let the reader and this scan
// disagree on where strings are.)
bool balanced(std::string_view s) {
  size_t open = 0, close = 0;
  bool inString = false;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    switch (c) {
      case '"': inString = true; break;
      case '\\': return false;
      case '[':
      case '{': ++open; break;
      case ']':
      case '}': ++close; break;
    }
  }
  return open <= close;
}

// StoppableReader reads fd, blocking until it has data, unless stopFd
// (when not -1) becomes readable first: from then on it takes only what fd
// holds already, at most kDrainAfterStop bytes, and then reports the end of
// the stream. A process the plugin started may keep the pipe open for as
// long as it likes; a stop ends the reading all the same.
class StoppableReader {
 public:
  StoppableReader(int fd, int stopFd) : fd_(fd), stopFd_(stopFd) {}

  // Read is ::read: bytes read, 0 at the end (or once stopped and drained),
  // -1 with errno set on failure.
  ssize_t Read(char* buf, size_t size) {
    if (stopFd_ < 0) return ::read(fd_, buf, size);
    if (!stopping_) {
      pollfd fds[2] = {{fd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
      while (::poll(fds, 2, -1) < 0) {
        if (errno != EINTR) return -1;
      }
      if (fds[1].revents != 0) stopping_ = true;
    }
    if (stopping_) {
      if (drained_ >= kDrainAfterStop) return 0;
      pollfd f = {fd_, POLLIN, 0};
      int ready;
      while ((ready = ::poll(&f, 1, 0)) < 0 && errno == EINTR) {
      }
      if (ready <= 0) return ready;
      size = std::min(size, kDrainAfterStop - drained_);
    }
    const ssize_t n = ::read(fd_, buf, size);
    if (stopping_ && n > 0) drained_ += static_cast<size_t>(n);
    return n;
  }

 private:
  static constexpr size_t kDrainAfterStop = size_t{1} << 20;
  int fd_, stopFd_;
  bool stopping_ = false;
  size_t drained_ = 0;
};

// Chunk says what splitLines hands over: a whole line, or a piece of a line
// longer than the buffer (its last piece included).
enum class Chunk { kLine, kPiece };

// splitLines reads fd and calls each with every line, without "\n" and a
// "\r" before it. A line that fills the buffer is handed over in pieces of
// the buffer's size; a '\r' that ends a full buffer is kept for the next
// piece, where it may turn out to end the line. A last line without "\n"
// is handed over as it is. It returns 0 at end of stream (or once stopped)
// or the errno of a failed read.
int splitLines(int fd, int stopFd, const std::function<void(std::string_view, Chunk)>& each) {
  StoppableReader in{fd, stopFd};
  std::unique_ptr<char[]> buf(new char[kLineBuffer]);
  size_t r = 0, w = 0;
  bool inLong = false;
  while (true) {
    if (const void* nl = std::memchr(buf.get() + r, '\n', w - r)) {
      size_t end = static_cast<const char*>(nl) - buf.get();
      const size_t next = end + 1;
      if (end > r && buf[end - 1] == '\r') --end;
      each(std::string_view(buf.get() + r, end - r), inLong ? Chunk::kPiece : Chunk::kLine);
      r = next;
      inLong = false;
      continue;
    }
    if (w - r == kLineBuffer) {
      size_t n = w - r;
      if (buf[w - 1] == '\r') --n;
      each(std::string_view(buf.get() + r, n), Chunk::kPiece);
      r += n;
      inLong = true;
      continue;
    }
    if (r > 0) {
      std::memmove(buf.get(), buf.get() + r, w - r);
      w -= r;
      r = 0;
    }
    const ssize_t n = in.Read(buf.get() + w, kLineBuffer - w);
    if (n > 0) {
      w += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    const int err = n < 0 ? errno : 0;
    if (w > r) each(std::string_view(buf.get() + r, w - r), inLong ? Chunk::kPiece : Chunk::kLine);
    return err;
  }
}

}  // namespace

std::optional<ParsedLine> ParseLogLine(std::string_view line) {
  size_t first = 0;
  while (first < line.size() && isJSONSpace(line[first])) ++first;
  if (first == line.size() || line[first] != '{') return std::nullopt;
  std::string repaired;
  if (!utf8::Valid(line)) {
    repaired = validUTF8(line);
    line = repaired;
  }
  if (!balanced(line)) return std::nullopt;
  Result<std::shared_ptr<const json::Document>> doc = json::Document::Parse(line);
  if (!doc.ok()) return std::nullopt;
  const json::Node root = (*doc)->Root();
  if (root.kind() != json::Kind::kObject) return std::nullopt;

  auto stringMember = [&](std::string_view key, std::optional<std::string_view>& out) {
    std::optional<json::Node> n = root.Find(key);
    if (!n) return true;
    if (n->kind() != json::Kind::kString) return false;
    out = n->AsString();
    return true;
  };
  std::optional<std::string_view> message, level, timestamp;
  if (!stringMember("@message", message) || !stringMember("@level", level) ||
      !stringMember("@timestamp", timestamp)) {
    return std::nullopt;
  }
  Timestamp ts{absl::FromCivil(absl::CivilSecond(1, 1, 1, 0, 0, 0), absl::UTCTimeZone()), 0};
  if (timestamp) {
    std::optional<Timestamp> t = parseTimestamp(*timestamp);
    if (!t) return std::nullopt;
    ts = *t;
  }

  ParsedLine out;
  const std::optional<Level> lv = levelNamed(level.value_or(""));
  out.dropped = !lv;
  out.entry.level = lv.value_or(Level::kDebug);
  out.entry.message = std::string(message.value_or(""));
  for (const auto& [key, value] : sortedMembers(root)) {
    if (key == "@message" || key == "@level" || key == "@timestamp") continue;
    out.entry.pairs.push_back({std::string(key), toLogValue(value)});
  }
  out.entry.pairs.push_back(
      {"timestamp", LogValue::Other(FormatLogTime(ts.time, absl::FixedTimeZone(ts.offset)))});
  return out;
}

void ForwardLine(const Logger& logger, std::string_view line) {
  std::optional<ParsedLine> p = ParseLogLine(line);
  if (!p) {
    logger.Debug(line);
    return;
  }
  if (p->dropped) return;
  logger.Log(p->entry.level, p->entry.message, std::move(p->entry.pairs));
}

void ForwardStderr(int fd, const Logger& logger, int stopFd) {
  const int err = splitLines(fd, stopFd, [&](std::string_view text, Chunk chunk) {
    if (chunk == Chunk::kPiece) {
      logger.Debug(text);
    } else {
      ForwardLine(logger, text);
    }
  });
  if (err != 0) logger.Error(msg::kReadingStderr, {{"error", internal::ErrnoText(err)}});
}

void ReadLines(int fd, const std::function<void(std::string_view)>& each, int stopFd) {
  splitLines(fd, stopFd, [&](std::string_view text, Chunk) { each(text); });
}

}  // namespace kelvane::launcher
