// The shortest round-trip texts of doubles of every magnitude, against the
// digits of an independent implementation kept in testdata/shortest.txt
// (written by testdata/gen_shortest.py).

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "base/json_writer.h"
#include "base/text.h"

namespace kelvane {
namespace {

TEST(Shortest, AgreesWithIndependentImplementation) {
  std::ifstream in("testdata/shortest.txt");
  ASSERT_TRUE(in) << "testdata/shortest.txt: run the test from its folder";
  int cases = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string hex, plain, json_text;
    ASSERT_TRUE(fields >> hex >> plain >> json_text) << line;
    uint64_t bits = 0;
    ASSERT_EQ(std::from_chars(hex.data(), hex.data() + hex.size(), bits, 16).ec, std::errc());
    const double f = std::bit_cast<double>(bits);
    SCOPED_TRACE(hex);
    EXPECT_EQ(text::FormatShortest(f), plain);
    std::string out;
    EXPECT_FALSE(json::AppendNumber(out, f));
    EXPECT_EQ(out, json_text);
    ++cases;
  }
  EXPECT_GE(cases, 2000);
}

}  // namespace
}  // namespace kelvane
