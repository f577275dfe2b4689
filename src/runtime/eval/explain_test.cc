// Explanations made by the evaluator: which steps, operands and elements
// it keeps, and that it stays small and bounded on long chains, deep
// nesting and large collections.

#include <gtest/gtest.h>

#include <string>

#include "runtime/eval/eval.h"
#include "runtime/eval/testing/harness.h"

namespace kelvane::eval {
namespace {

struct Explained {
  std::string result;  // "true", "false" or the error's text
  std::string text;    // the explanation of main
  explain::Explanation explanation;
};

Explained explainOf(const std::string& src) {
  Explained out;
  auto p = testing::CompilePolicy(src);
  EXPECT_TRUE(p->ok()) << p->Err.Message();
  if (!p->ok()) return out;
  Result<bool> r = testing::Evaluate(*p, {.Explain = &out.explanation});
  out.result = r.ok() ? (*r ? "true" : "false") : r.error().Message();
  out.text = explain::Text(out.explanation.Main);
  return out;
}

size_t lines(const std::string& s) { return static_cast<size_t>(std::count(s.begin(), s.end(), '\n')); }

TEST(Explain, KeepsWhatDecided) {
  struct Case {
    const char* name;
    const char* src;
    const char* text;
  } cases[] = {
      {"the false operand of and", "a = 3\nmain = rule { a > 0 and a > 5 }",
       "FALSE - p.kelvane:2:1 - Rule \"main\"\n"
       "  FALSE - p.kelvane:2:15 - a > 0 and a > 5\n"
       "    FALSE - p.kelvane:2:25 - a > 5\n"
       "      a = 3\n"},
      {"both operands of a false or", "a = 3\nmain = rule { a < 0 or a == 5 }",
       "FALSE - p.kelvane:2:1 - Rule \"main\"\n"
       "  FALSE - p.kelvane:2:15 - a < 0 or a == 5\n"
       "    FALSE - p.kelvane:2:15 - a < 0\n"
       "      a = 3\n"
       "    FALSE - p.kelvane:2:24 - a == 5\n"
       "      a = 3\n"},
      {"what a not turned over", "main = rule { not (1 > 0) }",
       "FALSE - p.kelvane:1:1 - Rule \"main\"\n"
       "  FALSE - p.kelvane:1:15 - not (1 > 0)\n"
       "    TRUE - p.kelvane:1:20 - 1 > 0\n"},
      {"an else that supplied the value", "m = {}\nmain = rule { (m.x else 0) > 1 }",
       "FALSE - p.kelvane:2:1 - Rule \"main\"\n"
       "  FALSE - p.kelvane:2:15 - (m.x else 0) > 1\n"
       "    0 - p.kelvane:2:16 - m.x else 0\n"
       "      m.x = undefined\n"
       "        m is an empty map\n"
       "      m = {}\n"},
      {"a rule reached twice", "r = rule { 1 > 2 }\nmain = rule { r or r }",
       "FALSE - p.kelvane:2:1 - Rule \"main\"\n"
       "  FALSE - p.kelvane:2:15 - r or r\n"
       "    FALSE - p.kelvane:1:1 - Rule \"r\"\n"
       "      FALSE - p.kelvane:1:12 - 1 > 2\n"
       "    FALSE - p.kelvane:1:1 - Rule \"r\"\n"
       "      FALSE - p.kelvane:1:12 - 1 > 2\n"},
      {"a rule true by its when", "w = rule when 1 > 2 { false }\nmain = rule { not w }",
       "FALSE - p.kelvane:2:1 - Rule \"main\"\n"
       "  FALSE - p.kelvane:2:15 - not w\n"
       "    TRUE - p.kelvane:1:1 - Rule \"w\"\n"
       "      FALSE - p.kelvane:1:15 - when 1 > 2\n"},
      {"what a function returned",
       "f = func(xs) {\n\tfor xs as x {\n\t\tif x > 2 {\n\t\t\treturn false\n\t\t}\n\t}\n\treturn true\n}\n"
       "main = rule { f([1, 2, 3, 4]) }",
       "FALSE - p.kelvane:9:1 - Rule \"main\"\n"
       "  FALSE - p.kelvane:9:15 - f([1, 2, 3, 4])\n"
       "    xs = [1, 2, 3, 4]\n"
       "    TRUE - p.kelvane:3:6 - x > 2\n"
       "      x = 3\n"
       "    FALSE - p.kelvane:4:11 - false\n"},
      {"a statement that failed", "x = 1 / 0\nmain = rule { true }",
       "ERROR - p.kelvane:1:1 - x = 1 / 0\n"
       "  1 / 0 = error\n"
       "  error: division by zero\n"},
      {"an element of nested lists with its path",
       "xss = [[1, 2], [3, 40]]\nmain = rule { all xss as xs { all xs as x { x < 10 } } }",
       "FALSE - p.kelvane:2:1 - Rule \"main\"\n"
       "  FALSE - p.kelvane:2:15 - all xss as xs {…}\n"
       "    element xss[1] (2 of 2)\n"
       "      xs = [3, 40]\n"
       "    FALSE - p.kelvane:2:31 - all xs as x {…}\n"
       "      element xss[1][1] (2 of 2)\n"
       "        x = 40\n"
       "      FALSE - p.kelvane:2:45 - x < 10\n"},
      {"an element without a path", "main = rule { all [1] + [20] as i, x { x < 10 } }",
       "FALSE - p.kelvane:1:1 - Rule \"main\"\n"
       "  FALSE - p.kelvane:1:15 - all [1] + [20] as i, x {…}\n"
       "    element x (index 1) (2 of 2)\n"
       "      i = 1\n"
       "      x = 20\n"
       "    FALSE - p.kelvane:1:40 - x < 10\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(explainOf(c.src).text, c.text);
  }
}

TEST(Explain, LongChainsStayShort) {
  // 20,000 operands of one operator are one step, whichever decided.
  std::string first = "main = rule { false", last = "main = rule { true";
  for (int i = 0; i < 20000; ++i) {
    first += " and true";
    last += i + 1 < 20000 ? " and true" : " and false";
  }
  first += " }";
  last += " }";
  EXPECT_EQ(lines(explainOf(first).text), 3u);
  EXPECT_EQ(lines(explainOf(last).text), 3u);
}

TEST(Explain, DeepNestingIsCut) {
  std::string src = "main = rule { ";
  for (int i = 0; i < 301; ++i) src += "not (";
  src += "1 > 0";
  for (int i = 0; i < 301; ++i) src += ")";
  src += " }";
  const Explained e = explainOf(src);
  EXPECT_EQ(e.result, "false");
  EXPECT_LE(lines(e.text), 103u);
  EXPECT_NE(e.text.find("… (the explanation goes deeper)"), std::string::npos);
}

TEST(Explain, LargeCollectionKeepsOneElement) {
  // 100,000 elements built by the policy: the last is the bad one.
  const Explained e = explainOf(
      "ds = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9]\n"
      "xs = []\n"
      "for ds as a { for ds as b { for ds as c { for ds as d { for ds as f {\n"
      "\txs = append(xs, a * 10000 + b * 1000 + c * 100 + d * 10 + f)\n"
      "} } } } }\n"
      "main = rule { all xs as x { x < 99999 } }");
  EXPECT_EQ(e.result, "false");
  EXPECT_EQ(e.text,
            "FALSE - p.kelvane:6:1 - Rule \"main\"\n"
            "  FALSE - p.kelvane:6:15 - all xs as x {…}\n"
            "    element xs[99999] (100000 of 100000)\n"
            "      x = 99999\n"
            "    FALSE - p.kelvane:6:29 - x < 99999\n");
}

TEST(Explain, EveryRuleHasItsTree) {
  const Explained e = explainOf("a = rule { 1 > 0 }\nb = rule { 1 < 0 }\nmain = rule { a and b }");
  ASSERT_EQ(e.explanation.Rules.size(), 3u);
  EXPECT_EQ(explain::Text(e.explanation.Rules.at("a")),
            "TRUE - p.kelvane:1:1 - Rule \"a\"\n"
            "  TRUE - p.kelvane:1:12 - 1 > 0\n");
  EXPECT_EQ(explain::Text(e.explanation.Rules.at("b")),
            "FALSE - p.kelvane:2:1 - Rule \"b\"\n"
            "  FALSE - p.kelvane:2:12 - 1 < 0\n");
}

}  // namespace
}  // namespace kelvane::eval
