// Reads arbitrary bytes as a plugin's handshake line and as a line of its
// standard error. Beyond not crashing: an accepted handshake names a known
// network and an allowed protocol, and forwarding writes whole lines.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/handshake.h"
#include "launcher/log.h"
#include "launcher/log_entry.h"

using namespace kelvane::launcher;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  static const std::vector<int> versions = {1};
  static const std::vector<std::string> allowed = {"grpc"};

  kelvane::Result<Handshake> h = ParseHandshake(in, versions, allowed);
  if (h.ok()) {
    if (h->network != "tcp" && h->network != "unix") std::abort();
    if (h->protocol != "grpc" || h->version != 1) std::abort();
  } else if (h.error().Message().empty()) {
    std::abort();
  }

  std::optional<ParsedLine> p = ParseLogLine(in);
  if (p && !p->dropped && (p->entry.pairs.empty() || p->entry.pairs.back().key != "timestamp")) std::abort();
  static const Logger logger = Logger("plugin", Level::kTrace, [](std::string_view line) {
                                 if (line.empty() || line.back() != '\n') std::abort();
                               }).Named("fuzz");
  ForwardLine(logger, in);
  return 0;
}
