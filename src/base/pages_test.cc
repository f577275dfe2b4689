#include "base/pages.h"

#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

namespace kelvane::pages {
namespace {

TEST(Pages, GrowKeepsWhatWasWrittenAndStaysAligned) {
  char* p = static_cast<char*>(Allocate(kHugePage));
  ASSERT_NE(p, nullptr);
  for (size_t i = 0; i < kHugePage; i += 4096) p[i] = static_cast<char>(i / 4096);
  auto* q = static_cast<char*>(Grow(p, kHugePage, 3 * kHugePage));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % kHugePage, 0u);
  for (size_t i = 0; i < kHugePage; i += 4096) ASSERT_EQ(q[i], static_cast<char>(i / 4096)) << i;
  std::memset(q + kHugePage, 7, 2 * kHugePage);  // the new part is there to write
  EXPECT_EQ(Shrink(q, 3 * kHugePage, 10), 4096u);
  EXPECT_EQ(q[0], 0);
  Free(q, 4096);
}

}  // namespace
}  // namespace kelvane::pages
