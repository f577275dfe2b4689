#include "base/line_diff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string_view>
#include <vector>

namespace kelvane::diff {
namespace {

using Lines = std::vector<std::string_view>;

Lines kept(const Lines& lines, const std::vector<bool>& changed) {
  Lines out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!changed[i]) out.push_back(lines[i]);
  }
  return out;
}

// lcs is the length of a longest common subsequence, by dynamic programming.
size_t lcs(const Lines& a, const Lines& b) {
  std::vector<std::vector<size_t>> l(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = a.size(); i-- > 0;) {
    for (size_t j = b.size(); j-- > 0;) {
      l[i][j] = a[i] == b[j] ? l[i + 1][j + 1] + 1 : std::max(l[i + 1][j], l[i][j + 1]);
    }
  }
  return l[0][0];
}

// random lines drawn from the first `alphabet` of a few short lines.
Lines randomLines(std::mt19937& rng, size_t n, size_t alphabet) {
  static constexpr std::string_view kLines[] = {"a\n", "b\n", "c\n", "d\n", "a"};
  Lines out;
  for (size_t i = 0; i < n; ++i) out.push_back(kLines[rng() % alphabet]);
  return out;
}

// The lines both keep are the same, in the same order: the changes turn a
// into b. With enough work they are as few as can be.
TEST(DiffLines, ShortestOnRandomLines) {
  std::mt19937 rng(1);
  for (int i = 0; i < 20000; ++i) {
    const size_t alphabet = 2 + rng() % 4;
    const Lines a = randomLines(rng, rng() % 13, alphabet), b = randomLines(rng, rng() % 13, alphabet);
    SCOPED_TRACE(testing::PrintToString(a) + " to " + testing::PrintToString(b));
    const LineChanges c = DiffLines(a, b);
    ASSERT_EQ(c.deleted.size(), a.size());
    ASSERT_EQ(c.inserted.size(), b.size());
    const Lines k = kept(a, c.deleted);
    ASSERT_EQ(k, kept(b, c.inserted));
    EXPECT_EQ(k.size(), lcs(a, b));
  }
}

// Out of work, or past the edits worth a full search, the changes may be
// more than needed but still turn a into b.
TEST(DiffLines, BoundedWorkStaysCorrect) {
  std::mt19937 rng(2);
  struct Case {
    size_t lines;
    uint64_t work;
  } cases[] = {{12, 0}, {12, 3}, {40, 20}, {3000, kDiffWork}, {3000, 20000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lines << " lines, work " << c.work);
    for (int i = 0; i < 20; ++i) {
      const Lines a = randomLines(rng, c.lines, 2), b = randomLines(rng, c.lines, 2);
      const LineChanges ch = DiffLines(a, b, c.work);
      ASSERT_EQ(kept(a, ch.deleted), kept(b, ch.inserted));
    }
  }
}

}  // namespace
}  // namespace kelvane::diff
