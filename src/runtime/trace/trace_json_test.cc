/*
 * Pins the JSON of a trace in three states: a passing policy compared as a whole, a failing one
 * searched for fragments, and a default-built trace. Because text is compared, key order and the
 * escaping of angle brackets count too.
 */
#include <gtest/gtest.h>

#include "runtime/trace/testing/evaluate.h"
#include "runtime/trace/trace.h"

namespace kelvane::trace {
namespace {

TEST(TraceJSON, Forms) {
  auto e = testing::Evaluate("a = rule { 1 < 5 }\nmain = rule { a and true }");
  Result<std::string> j = e->Trace.MarshalJSON();
  ASSERT_TRUE(j.ok());
  // Offsets count from 1: the first line takes 19 bytes with its newline, so main starts at byte
  // 20.
  EXPECT_EQ(*j,
            "{\"description\":\"\",\"error\":null,\"print\":\"\",\"result\":true,\"rules\":{"
            "\"a\":{\"ident\":\"a\",\"root\":{\"children\":null,\"expression\":\"1 \\u003c 5\","
            "\"value\":\"true\"},\"string\":\"Rule \\\"a\\\" (byte offset 1) = true\\n\"},"
            "\"main\":{\"ident\":\"main\",\"root\":{\"children\":[{\"children\":[{\"children\":"
            "null,\"expression\":\"1 \\u003c 5\",\"value\":\"true\"}],\"expression\":\"a\","
            "\"value\":\"true\"},{\"children\":null,\"expression\":\"true\",\"value\":\"true\"}],"
            "\"expression\":\"a and true\",\"value\":\"true\"},\"string\":\"Rule \\\"main\\\" "
            "(byte offset 20) = true\\n  true (offset 34): a\\n    true (offset 12): 1 \\u003c 5\\n"
            "  true (offset 40): true\\n\"}}}");

  auto failed = testing::Evaluate("main = rule { error(\"x<y\") }");
  Result<std::string> f = failed->Trace.MarshalJSON();
  ASSERT_TRUE(f.ok());
  EXPECT_NE(f->find("\"error\":\"p.kelvane:1:15: x\\u003cy\""), std::string::npos) << *f;
  EXPECT_NE(f->find("\"print\":\"error:  x\\u003cy\\n\""), std::string::npos) << *f;
  // The failed expression has no value, so the placeholder text appears, its brackets escaped.
  EXPECT_NE(f->find("\"value\":\"\\u003cno value\\u003e\""), std::string::npos) << *f;

  // With no evaluation behind it, the trace reports null for both error and rules.
  Trace empty;
  EXPECT_EQ(*empty.MarshalJSON(),
            "{\"description\":\"\",\"error\":null,\"print\":\"\",\"result\":false,\"rules\":null}");
}

}  // namespace
}  // namespace kelvane::trace
