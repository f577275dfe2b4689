/*
 * Checks the text form of traces by evaluating small policies and comparing the whole output, so
 * blank lines and indentation count. The cases cover rule order, print output, a failure inside a
 * rule and one before any rule has run. A separate test renders a trace that no evaluation filled.
 */
#include <gtest/gtest.h>

#include "runtime/trace/testing/evaluate.h"
#include "runtime/trace/trace.h"

namespace kelvane::trace {
namespace {

using testing::Evaluate;

TEST(TraceString, Evaluations) {
  struct Case {
    std::string_view name;
    std::string_view src;
    std::string_view want;
  };
  // Offsets in the wanted text are 1-based bytes into the source, so editing a source shifts them:
  // in the first case the comment line and the empty line take 15 bytes, which puts zed at 16.
  const Case cases[] = {
      {"pass: main first, then the others in byte order, each after a newline",
       "# The policy.\n"
       "\n"
       "zed = rule { true }\n"
       "B = rule { true }\n"
       "a = rule { true }\n"
       "main = rule { a and zed and B }",
       "Result: true\n"
       "\n"
       "Description: The policy.\n"
       "\n"
       "Rule \"main\" (byte offset 72) = true\n"
       "  true (offset 86): a and zed\n"
       "    true (offset 86): a\n"
       "      true (offset 65): true\n"
       "    true (offset 92): zed\n"
       "      true (offset 29): true\n"
       "  true (offset 100): B\n"
       "    true (offset 47): true\n"
       "\n"
       "Rule \"B\" (byte offset 36) = true\n"
       "\n"
       "Rule \"a\" (byte offset 54) = true\n"
       "\n"
       "Rule \"zed\" (byte offset 16) = true\n"},
      {"print output and no description",
       "x = print(\"hello\", 1)\nmain = rule { x }",
       "Result: true\n"
       "\n"
       "Description: <none>\n"
       "\n"
       "print() output:\n"
       "\n"
       "hello 1\n"
       "\n"
       "\n"
       "Rule \"main\" (byte offset 23) = true\n"},
      {"failure: false result, then the error",
       "main = rule { 1 / 0 == 1 }",
       "Result: false\n"
       "Error: p.kelvane:1:15: division by zero\n"
       "\n"
       "Description: <none>\n"
       "\n"
       "Rule \"main\" (byte offset 1) = <no value>\n"},
      {"failure before any rule: no rule lines",
       "x = 1 / 0\nmain = true",
       "Result: false\n"
       "Error: p.kelvane:1:5: division by zero\n"
       "\n"
       "Description: <none>\n"
       "\n"},
  };
  for (const Case& c : cases) {
    // Names the failing case in the test output, as the cases share one assertion.
    SCOPED_TRACE(c.name);
    auto e = Evaluate(c.src);
    EXPECT_EQ(e->Trace.String(), c.want);
  }
}

TEST(TraceString, EmptyTrace) {
  EXPECT_EQ(Trace().String(), "Result: false\n\nDescription: <none>\n\n");
}

}  // namespace
}  // namespace kelvane::trace
