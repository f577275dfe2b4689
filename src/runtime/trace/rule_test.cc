#include <gtest/gtest.h>

#include "runtime/trace/testing/evaluate.h"
#include "runtime/trace/trace.h"

namespace kelvane::trace {
namespace {

using testing::Evaluate;

// The first file of a FileSet starts at base 1, so a Pos is its byte
// offset plus one.
TEST(RuleString, LinesWithRawOffsets) {
  struct Case {
    std::string_view src;
    std::string_view rule;
    std::string_view want;
  };
  const Case cases[] = {
      // A comparison makes no node of its own.
      {"x = 3\nmain = rule { x < 5 }", "main", "Rule \"main\" (byte offset 7) = true\n"},
      // Operands nest; a referenced rule's root hangs below its operand.
      {"a = rule { true }\nb = rule { false }\nmain = rule { a and b }", "main",
       "Rule \"main\" (byte offset 38) = false\n"
       "  true (offset 52): a\n"
       "    true (offset 12): true\n"
       "  false (offset 58): b\n"
       "    false (offset 30): false\n"},
      {"a = rule { true }\nb = rule { false }\nmain = rule { a and b }", "b",
       "Rule \"b\" (byte offset 19) = false\n"},
      // Deeper levels get two more blanks each.
      {"s = rule { 1 < 2 }\nmain = rule { (s == true or false) and true }", "main",
       "Rule \"main\" (byte offset 20) = true\n"
       "  true (offset 34): (s == true or false)\n"
       "    true (offset 35): s == true\n"
       "      true (offset 12): 1 < 2\n"
       "  true (offset 59): true\n"},
      // Values are in their text form; a non-boolean rule fails the
      // evaluation but keeps its value.
      {"main = rule { \"x\" }", "main", "Rule \"main\" (byte offset 1) = \"x\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.src);
    auto e = Evaluate(c.src);
    ASSERT_TRUE(e->Trace.Rules.has_value());
    ASSERT_TRUE(e->Trace.Rules->contains(std::string(c.rule)));
    EXPECT_EQ(e->Trace.Rules->at(std::string(c.rule)).String(), c.want);
  }
}

TEST(RuleString, FailedEvaluationLeavesOpenNodesWithoutValue) {
  auto e = Evaluate("a = rule { true }\nmain = rule { a and 1 / 0 == 1 }");
  ASSERT_TRUE(e->Trace.Err);
  EXPECT_EQ(e->Trace.Rules->at("main").String(),
            "Rule \"main\" (byte offset 19) = <no value>\n"
            "  true (offset 33): a\n"
            "    true (offset 12): true\n");
}

TEST(BoolString, CanonicalTextWithoutPositions) {
  // The operands are an import access (m.a, an evaluator node standing for
  // the selector), a literal read at compile time, and a list written over
  // three lines, which prints on one line without the file's positions.
  auto e = Evaluate("m = {\"a\": true}\nmain = rule { m.a and \"s\"   ==   \"s\" and [1,\n2,\n3] contains 2 }");
  ASSERT_FALSE(e->Trace.Err) << e->Trace.Err.Message();
  const std::vector<Bool> children = e->Trace.Rules->at("main").Root->Children();
  ASSERT_EQ(children.size(), 2u);
  // and is left-associative: ((m.a and "s" == "s") and [...] contains 2).
  const Bool& left = children[0];
  ASSERT_EQ(left.Children().size(), 2u);
  EXPECT_EQ(left.String(), "m.a and \"s\" == \"s\"");
  EXPECT_EQ(left.Children()[0].String(), "m.a");
  EXPECT_EQ(children[1].String(), "[1, 2, 3] contains 2");

  Bool none;
  EXPECT_EQ(none.String(), "error formatting: kelvane/lang/printer: unsupported node type nil");
}

}  // namespace
}  // namespace kelvane::trace
