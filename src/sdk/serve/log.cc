/*
 * Builds one JSON object from the level, message, UTC time and fields, and writes it with a
 * newline to standard error.
 */
#include "sdk/serve/log.h"

#include <unistd.h>

#include <string>

#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "base/json_writer.h"

namespace kelvane::sdk::serve {

void Log(std::string_view level, std::string_view message,
         const std::vector<std::pair<std::string_view, std::string_view>>& fields) {
  json::Writer w;
  w.BeginObject();
  w.Key("@level");
  w.String(level);
  w.Key("@message");
  w.String(message);
  w.Key("@timestamp");
  w.String(absl::FormatTime("%Y-%m-%dT%H:%M:%E6SZ", absl::Now(), absl::UTCTimeZone()));
  for (const auto& [k, v] : fields) {
    w.Key(k);
    w.String(v);
  }
  w.EndObject();
  Result<std::string> line = w.Finish();
  // An entry that the writer cannot finish is dropped, and the caller is not told.
  if (!line.ok()) return;
  std::string out = std::move(*line) + "\n";
  // One write a line, so that lines of several threads never mix.
  for (size_t off = 0; off < out.size();) {
    // write may take part of the line: if it takes 60 of 100 bytes, the next round offers the
    // other 40.
    ssize_t n = ::write(STDERR_FILENO, out.data() + off, out.size() - off);
    if (n <= 0) return;
    off += static_cast<size_t>(n);
  }
}

}  // namespace kelvane::sdk::serve
