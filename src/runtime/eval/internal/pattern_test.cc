#include "runtime/eval/internal/pattern.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <string>

namespace kelvane::eval::internal {
namespace {

// Answer is what a pattern says of a text: the match, or its error.
std::string answer(const re2::RE2& re, std::string_view text) {
  if (!re.ok()) return "error: " + re.error();
  return re2::RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), re) ? "true" : "false";
}

// Patterns that differ from one another by one character or one flag,
// asked in turn, each time of a text and compared with a fresh compile.
TEST(PatternCache, NearlyEqualPatternsKeepTheirOwnEntries) {
  const std::string_view patterns[] = {
      "a.c", "a\\.c", "^a.c", "a.c$", "A.C", "(?i)a.c", "a.c ", " a.c", "a.c\n", "a.", "a.c(", "a.c)",
      std::string_view("a.c\0", 4), "a.c\\", "a..c", "",
  };
  const std::string_view texts[] = {"a.c", "abc", "A.C", "xa.cx", "a.c ", "a.c\n", "a..c", ""};
  PatternCache cache;
  for (int round = 0; round < 3; ++round) {
    for (std::string_view p : patterns) {
      for (std::string_view t : texts) {
        const std::unique_ptr<re2::RE2> fresh = NewPattern(p);
        EXPECT_EQ(answer(cache.Get(p), t), answer(*fresh, t)) << "pattern \"" << p << "\" text \"" << t << "\"";
      }
    }
  }
  EXPECT_EQ(cache.size(), std::size(patterns));
}

TEST(PatternCache, InvalidPatternsKeepTheirError) {
  PatternCache cache;
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(answer(cache.Get("("), "x"), "error: missing ): (");
    EXPECT_EQ(answer(cache.Get("(("), "x"), "error: missing ): ((");
    EXPECT_EQ(answer(cache.Get("a**"), "x"), "error: bad repetition operator: **");
    EXPECT_EQ(answer(cache.Get("x"), "x"), "true");
  }
}

// More patterns than the cache keeps, used twice over: each one still
// answers for itself, and the bounds hold.
TEST(PatternCache, StaysWithinItsBounds) {
  constexpr size_t kEntries = 8, kBytes = 64;
  PatternCache cache(kEntries, kBytes);
  for (int round = 0; round < 2; ++round) {
    for (size_t i = 0; i < kEntries * 3; ++i) {
      const std::string p = "^p" + std::to_string(i) + "$";
      EXPECT_EQ(answer(cache.Get(p), "p" + std::to_string(i)), "true") << p;
      EXPECT_EQ(answer(cache.Get(p), "p" + std::to_string(i + 1)), "false") << p;
      EXPECT_LE(cache.size(), kEntries);
    }
  }
  EXPECT_EQ(cache.size(), kEntries);

  // Long patterns are bounded by their bytes, not their number; one longer
  // than the bound is not kept, and does not push out what is there.
  const std::string quarter(kBytes / 4, 'q');
  for (int i = 0; i < 8; ++i) {
    const std::string p = std::to_string(i) + quarter;
    EXPECT_EQ(answer(cache.Get(p), p), "true");
    EXPECT_EQ(answer(cache.Get(p), quarter), "false");
    EXPECT_LE(cache.bytes(), kBytes);
  }
  EXPECT_EQ(cache.size(), 3u);
  const std::string huge(kBytes + 1, 'h');
  EXPECT_EQ(answer(cache.Get(huge), huge), "true");
  EXPECT_EQ(answer(cache.Get(huge), huge.substr(1)), "false");
  EXPECT_EQ(cache.size(), 3u);
  EXPECT_EQ(answer(cache.Get("7" + quarter), "7" + quarter), "true");
  EXPECT_EQ(cache.size(), 3u);
}

}  // namespace
}  // namespace kelvane::eval::internal
