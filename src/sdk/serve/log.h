#ifndef KELVANE_SDK_SERVE_LOG_H_
#define KELVANE_SDK_SERVE_LOG_H_

// Structured logs of a plugin: one JSON object a line on standard error,
// which kelvane shows its user as a log entry of the logger
// "plugin.<program name>" at the given level, with the fields as key=value
// pairs. Lines that are not such objects reach the user as debug entries.

#include <string_view>
#include <utility>
#include <vector>

namespace kelvane::sdk::serve {

// Log writes one entry. level is "trace", "debug", "info", "warn" or
// "error"; kelvane drops entries of other levels.
void Log(std::string_view level, std::string_view message,
         const std::vector<std::pair<std::string_view, std::string_view>>& fields = {});

}  // namespace kelvane::sdk::serve

#endif  // KELVANE_SDK_SERVE_LOG_H_
