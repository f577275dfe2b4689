#include "base/unified_diff.h"

#include <gtest/gtest.h>

#include <charconv>
#include <random>
#include <string>
#include <vector>

namespace kelvane::diff {
namespace {

// numbered is the lines lo to hi, each its number.
std::string numbered(int lo, int hi) {
  std::string s;
  for (int i = lo; i <= hi; ++i) s += std::to_string(i) + "\n";
  return s;
}

std::string diff(std::string_view from, std::string_view to) {
  return UnifiedDiff({"p.kelvane", "(original)", from}, {"p.kelvane", "(formatted)", to});
}

// The hunks of each case are those `diff -u` writes for the two texts.
TEST(UnifiedDiff, Hunks) {
  struct Case {
    std::string name, from, to, hunks;
  } cases[] = {
      {"both empty", "", "", ""},
      {"identical", "a\nb\n", "a\nb\n", ""},
      {"from empty", "", "a\nb\n", "@@ -0,0 +1,2 @@\n+a\n+b\n"},
      {"to empty", "a\nb\n", "", "@@ -1,2 +0,0 @@\n-a\n-b\n"},
      {"one line replaced", "a\n", "b\n", "@@ -1 +1 @@\n-a\n+b\n"},
      {"insert at start", numbered(1, 5), "0\n" + numbered(1, 5),
       "@@ -1,3 +1,4 @@\n+0\n 1\n 2\n 3\n"},
      {"insert in middle", numbered(1, 9), numbered(1, 5) + "x\n" + numbered(6, 9),
       "@@ -3,6 +3,7 @@\n 3\n 4\n 5\n+x\n 6\n 7\n 8\n"},
      {"insert at end", numbered(1, 5), numbered(1, 6), "@@ -3,3 +3,4 @@\n 3\n 4\n 5\n+6\n"},
      {"delete at start", numbered(1, 5), numbered(2, 5), "@@ -1,4 +1,3 @@\n-1\n 2\n 3\n 4\n"},
      {"delete in middle", numbered(1, 9), numbered(1, 4) + numbered(6, 9),
       "@@ -2,7 +2,6 @@\n 2\n 3\n 4\n-5\n 6\n 7\n 8\n"},
      {"delete at end", numbered(1, 5), numbered(1, 4), "@@ -2,4 +2,3 @@\n 2\n 3\n 4\n-5\n"},
      {"old lacks final newline", "a\nb", "a\nb\n",
       "@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+b\n"},
      {"new lacks final newline", "a\nb\n", "a\nb",
       "@@ -1,2 +1,2 @@\n a\n-b\n+b\n\\ No newline at end of file\n"},
      {"both lack it, last line changed", "a\nb", "a\nc",
       "@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+c\n\\ No newline at end of file\n"},
      {"both lack it, in context", "1\n2\n3\n4\n5", "1\nx\n3\n4\n5",
       "@@ -1,5 +1,5 @@\n 1\n-2\n+x\n 3\n 4\n 5\n\\ No newline at end of file\n"},
      {"both lack it, past the context", numbered(1, 9) + "10", "1\nx\n" + numbered(3, 9) + "10",
       "@@ -1,5 +1,5 @@\n 1\n-2\n+x\n 3\n 4\n 5\n"},
      {"six lines between: one hunk", numbered(1, 20),
       "1\n2\nx\n" + numbered(4, 9) + "y\n" + numbered(11, 20),
       "@@ -1,13 +1,13 @@\n 1\n 2\n-3\n+x\n 4\n 5\n 6\n 7\n 8\n 9\n-10\n+y\n 11\n 12\n 13\n"},
      {"seven lines between: two hunks", numbered(1, 20),
       "1\n2\nx\n" + numbered(4, 10) + "y\n" + numbered(12, 20),
       "@@ -1,6 +1,6 @@\n 1\n 2\n-3\n+x\n 4\n 5\n 6\n"
       "@@ -8,7 +8,7 @@\n 8\n 9\n 10\n-11\n+y\n 12\n 13\n 14\n"},
  };
  const std::string headers = "--- p.kelvane\t(original)\n+++ p.kelvane\t(formatted)\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(diff(c.from, c.to), c.hunks.empty() ? "" : headers + c.hunks);
  }
}

TEST(UnifiedDiff, Headers) {
  struct Case {
    std::string_view name, label, header;
  } cases[] = {
      {"p.kelvane", "", "p.kelvane"},
      {"a dir/p q.kelvane", "(original)", "a dir/p q.kelvane\t(original)"},
      {"t\tb\"q\\e\x01\x7f" "é", "x", "\"t\\tb\\\"q\\\\e\\001\\177é\"\tx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string d = UnifiedDiff({c.name, c.label, "a\n"}, {c.name, c.label, "b\n"});
    EXPECT_EQ(d, "--- " + std::string(c.header) + "\n+++ " + std::string(c.header) +
                     "\n@@ -1 +1 @@\n-a\n+b\n");
  }
}

// split cuts text after each newline.
std::vector<std::string> split(std::string_view s) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < s.size();) {
    const size_t nl = s.find('\n', at);
    const size_t end = nl == std::string_view::npos ? s.size() : nl + 1;
    lines.emplace_back(s.substr(at, end - at));
    at = end;
  }
  return lines;
}

bool take(std::string_view& s, std::string_view prefix) {
  if (!s.starts_with(prefix)) return false;
  s.remove_prefix(prefix.size());
  return true;
}

bool number(std::string_view& s, size_t& n) {
  auto [end, err] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (err != std::errc() || end == s.data()) return false;
  s.remove_prefix(end - s.data());
  return true;
}

// range reads a hunk's "l,s", or "l" for one line.
bool range(std::string_view& s, size_t& line, size_t& count) {
  count = 1;
  return number(s, line) && (!take(s, ",") || number(s, count));
}

// patch applies a diff's hunks to text as `patch` does without fuzz: each
// hunk must start where its header says on both sides, hold the old lines
// it names, and count as many lines as its header. A failure fails the
// test and gives "".
std::string patch(const std::string& text, const std::string& diff) {
  const std::vector<std::string> old = split(text), d = split(diff);
  std::vector<std::string> out;
  size_t next = 0;  // the first line of old not yet used
  for (size_t i = 2; i < d.size();) {
    size_t a, as, b, bs;
    std::string_view h = d[i];
    if (!(take(h, "@@ -") && range(h, a, as) && take(h, " +") && range(h, b, bs) &&
          take(h, " @@\n") && h.empty())) {
      ADD_FAILURE() << "not a hunk header: " << d[i];
      return "";
    }
    // An empty range names the line before it.
    const size_t start = as == 0 ? a : a - 1;
    if (start < next || start > old.size()) {
      ADD_FAILURE() << "hunk out of place: " << d[i];
      return "";
    }
    while (next < start) out.push_back(old[next++]);
    EXPECT_EQ(out.size(), bs == 0 ? b : b - 1) << d[i];

    size_t seenA = 0, seenB = 0;
    for (++i; i < d.size() && d[i][0] != '@'; ++i) {
      const char mark = d[i][0];
      std::string line = d[i].substr(1);
      if (i + 1 < d.size() && d[i + 1] == "\\ No newline at end of file\n") {
        line.pop_back();
        ++i;
      }
      if (mark != '+') {
        if (next >= old.size() || old[next] != line) {
          ADD_FAILURE() << "old line " << next + 1 << " is not " << testing::PrintToString(line);
          return "";
        }
        ++next, ++seenA;
      }
      if (mark != '-') out.push_back(line), ++seenB;
    }
    EXPECT_EQ(seenA, as);
    EXPECT_EQ(seenB, bs);
  }
  while (next < old.size()) out.push_back(old[next++]);
  std::string joined;
  for (const std::string& line : out) joined += line;
  return joined;
}

// Any two texts: the diff turns the first into the second.
TEST(UnifiedDiff, AppliesToRandomTexts) {
  std::mt19937 rng(7);
  auto text = [&] {
    std::string s;
    for (int n = rng() % 30; n > 0; --n) s += std::string(1, "abc"[rng() % 3]) + "\n";
    if (!s.empty() && rng() % 4 == 0) s.pop_back();
    return s;
  };
  for (int i = 0; i < 3000; ++i) {
    const std::string from = text(), to = text();
    SCOPED_TRACE(testing::PrintToString(from) + " to " + testing::PrintToString(to));
    const std::string d = diff(from, to);
    if (from == to) {
      EXPECT_EQ(d, "");
    } else {
      EXPECT_EQ(patch(from, d), to);
    }
  }
}

}  // namespace
}  // namespace kelvane::diff
