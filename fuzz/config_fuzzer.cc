// Reads arbitrary bytes as a configuration document, the form of
// kelvane.json and of every test case.

#include <cstdint>
#include <string_view>

#include "cmd/config/config.h"

using namespace kelvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  Result<config::Config> c = config::ParseJSON(text);
  if (!c.ok()) (void)c.error().Message();
  return 0;
}
