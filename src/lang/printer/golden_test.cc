// Layout tests: every testdata/NAME.input formats to testdata/NAME.golden,
// which formats to itself and reads back as the same tree. Run with
// KELVANE_UPDATE_GOLDENS=1 to rewrite the golden files.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "lang/printer/test_util.h"

namespace kelvane::printer::testing {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps line ends byte for byte. A file that can't be opened reads as an empty string,
// so a missing golden is compared as empty text.
std::string readFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Unset, empty and exactly "0" mean no; other values, even "false", turn rewriting on.
bool updateGoldens() {
  const char* v = std::getenv("KELVANE_UPDATE_GOLDENS");
  return v != nullptr && *v != '\0' && std::string_view(v) != "0";
}

TEST(Printer, Goldens) {
  std::vector<fs::path> inputs;
  for (const auto& e : fs::directory_iterator("testdata")) {
    if (e.path().extension() == ".input") inputs.push_back(e.path());
  }
  // Directory iteration has no fixed order; sorting makes runs repeatable.
  std::sort(inputs.begin(), inputs.end());
  // Without this, a testdata directory holding no inputs would pass with nothing checked.
  ASSERT_FALSE(inputs.empty());
  for (const fs::path& in : inputs) {
    SCOPED_TRACE(in.string());
    const std::string src = readFile(in);
    Result<std::string> got = Format(src);
    ASSERT_TRUE(got.ok()) << got.error().Message();
    fs::path golden = in;
    golden.replace_extension(".golden");
    // Rewriting skips the checks below, so the new goldens are tested only by a later run without
    // the variable.
    if (updateGoldens()) {
      std::ofstream(golden, std::ios::binary) << *got;
      continue;
    }
    EXPECT_EQ(*got, readFile(golden));
    Result<std::string> again = Format(*got);
    ASSERT_TRUE(again.ok()) << again.error().Message();
    EXPECT_EQ(*again, *got) << "not idempotent";
    EXPECT_EQ(Shape(*got), Shape(src));
  }
}

}  // namespace
}  // namespace kelvane::printer::testing
