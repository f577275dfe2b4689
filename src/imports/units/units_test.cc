/*
 * Checks unit sizes, unknown keys and calls through the units import.
 */
#include <gtest/gtest.h>

#include "imports/units/import.h"
#include "sdk/framework/testing.h"

namespace kelvane::imports::units {
namespace {

using sdk::framework::testing::Get;

TEST(Units, Keys) {
  auto imp = New();
  EXPECT_EQ(Get(*imp, {"byte"}), "int64(1)");
  EXPECT_EQ(Get(*imp, {"kilobyte"}), "int64(1024)");
  // 1024^5, or 2^50.
  EXPECT_EQ(Get(*imp, {"petabyte"}), "int64(1125899906842624)");
  EXPECT_EQ(Get(*imp, {"exabyte"}), "Undefined");
  // A number has no fields, so a longer path is undefined, not an error.
  EXPECT_EQ(Get(*imp, {"kilobyte", "x"}), "Undefined");
  // An empty argument list still counts as a call.
  EXPECT_EQ(Get(*imp, {"kilobyte"}, std::vector<sdk::HostValue>{}),
            R"(error: key "kilobyte" doesn't support function calls)");
}

}  // namespace
}  // namespace kelvane::imports::units
