#include "cmd/command/test_bench.h"

#include <gtest/gtest.h>

namespace kelvane::command {
namespace {

TEST(BenchmarkName, SanitizesPolicyAndCase) {
  struct Case {
    std::string policy, testCase;
    int procs;
    std::string want;
  };
  const Case cases[] = {
      {"p/a.kelvane", "p/test/a/allowed.json", 8, "BenchmarkA/allowed-8"},
      {"a.kelvane", "test/a/allowed.json", 1, "BenchmarkA/allowed"},
      {"dir/my policy.kelvane", "dir/test/my policy/case one.json", 2, "BenchmarkMy_policy/case_one-2"},
      {"Upper.kelvane", "test/Upper/x\ty.json", 4, "BenchmarkUpper/x_y-4"},
      {"rules.txt", "test/rules.txt/c.json", 1, "BenchmarkRules.txt/c"},
      {"1st.kelvane", "test/1st/c.json.json", 1, "Benchmark1st/c.json"},
      {"\xc3\xa9t\xc3\xa9.kelvane", "test/x/\x01\x7f\xc2\x80\xc2\x85.json", 1, "Benchmark\xc3\x89t\xc3\xa9/\\x01\\x7f\\u0080_"},
      {"bad\xff.kelvane", "test/x/c.json", 1, "BenchmarkBad\xef\xbf\xbd/c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.policy + " " + c.testCase);
    EXPECT_EQ(BenchmarkName(c.policy, c.testCase, c.procs), c.want);
  }
}

TEST(NextIterations, GrowsAsGoBenchmarksDo) {
  struct Case {
    int64_t last;
    absl::Duration elapsed, goal;
    int64_t want;
  };
  const Case cases[] = {
      {1, absl::Microseconds(1), absl::Seconds(1), 100},                    // at most 100 times last
      {100, absl::Milliseconds(1), absl::Seconds(1), 10000},
      {1000, absl::Milliseconds(900), absl::Seconds(1), 1111 + 222},        // the pace, and a fifth more
      {10, absl::Seconds(2), absl::Seconds(1), 11},                         // at least one more
      {1, absl::ZeroDuration(), absl::Seconds(1), 100},                     // a round too fast to time
      {500'000'000, absl::Nanoseconds(1), absl::Seconds(1), kMaxBenchIterations},
      {3, absl::Milliseconds(300), absl::Hours(24), 300},                   // no overflow
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.last);
    EXPECT_EQ(NextIterations(c.last, c.elapsed, c.goal), c.want);
  }
}

TEST(BenchTimeFlag, ReadsDurationsAndCounts) {
  struct Case {
    std::string text;
    bool ok;
    absl::Duration d;
    int64_t n;
  };
  const Case cases[] = {
      {"10x", true, absl::Seconds(1), 10},     {"1x", true, absl::Seconds(1), 1},
      {"500ms", true, absl::Milliseconds(500), 0}, {"1m30s", true, absl::Seconds(90), 0},
      {"0x", false}, {"x", false}, {"-3x", false}, {"1.5x", false}, {"1000000001x", false},
      {"0s", false}, {"-1s", false}, {"inf", false}, {"25h", false}, {"10", false}, {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    BenchTimeFlag f;
    Error err = f.Set(c.text);
    EXPECT_EQ(!err, c.ok) << err.Message();
    if (c.ok) {
      EXPECT_EQ(f.d, c.d);
      EXPECT_EQ(f.n, c.n);
    }
  }
  BenchTimeFlag f;
  ASSERT_FALSE(f.Set("7x"));
  ASSERT_FALSE(f.Set("2s"));  // the later flag wins
  EXPECT_EQ(f.n, 0);
  EXPECT_EQ(f.String(), "2s");
}

TEST(BenchmarkLine, ColumnsAsGoPrintsThem) {
  EXPECT_EQ(BenchmarkLine("BenchmarkA/b-8", 20, 1234, 956789, 12345, 67),
            "BenchmarkA/b-8      \t    1234\t    956789 ns/op\t   12345 B/op\t      67 allocs/op");
  EXPECT_EQ(BenchmarkLine("BenchmarkA/b", 5, 123456789, 12.5, 0, 0),
            "BenchmarkA/b\t123456789\t        12.50 ns/op\t       0 B/op\t       0 allocs/op");
  EXPECT_EQ(BenchmarkLine("B", 1, 1, 0.5, 1, 1), "B\t       1\t         0.5000 ns/op\t       1 B/op\t       1 allocs/op");
}

}  // namespace
}  // namespace kelvane::command
