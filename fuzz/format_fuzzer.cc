// Formats any input that parses without errors and checks the printer's
// two promises: the output reads back as the same tree (positions,
// comments and empty statements aside), and formatting it again changes
// nothing. Any violation aborts with both texts.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "lang/printer/test_util.h"

using namespace kelvane;

namespace {

[[noreturn]] void die(const char* what, std::string_view a, std::string_view b) {
  std::fprintf(stderr, "%s\n--- first\n%.*s\n--- second\n%.*s\n", what,
               static_cast<int>(a.size()), a.data(), static_cast<int>(b.size()), b.data());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string src(reinterpret_cast<const char*>(data), size);
  const std::string shape = printer::testing::Shape(src);
  if (shape.starts_with("error: ")) return 0;

  Result<std::string> once = printer::testing::Format(src);
  if (!once.ok()) die("printing failed", src, once.error().Message());
  const std::string again = printer::testing::Shape(*once);
  if (again != shape) die("the output is a different tree", shape, again);
  Result<std::string> twice = printer::testing::Format(*once);
  if (!twice.ok()) die("printing the output failed", *once, twice.error().Message());
  if (*twice != *once) die("not idempotent", *once, *twice);
  return 0;
}
