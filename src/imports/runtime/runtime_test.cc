/*
 * Pins the version as quoted text, so a change of kVersion has to be matched here.
 */
#include <gtest/gtest.h>

#include "imports/runtime/import.h"
#include "sdk/framework/testing.h"

namespace kelvane::imports::runtime {
namespace {

using sdk::framework::testing::Get;

TEST(Runtime, Version) {
  auto imp = New();
  EXPECT_EQ(Get(*imp, {"version"}), R"("0.10.2")");
  EXPECT_EQ(Get(*imp, {"foo"}), "Undefined");
}

}  // namespace
}  // namespace kelvane::imports::runtime
