/*
 * Compares the DebugString of whole converted documents, with nested and empty containers among
 * them.
 */
#include "sdk/json_view.h"

#include <gtest/gtest.h>

namespace kelvane::sdk {
namespace {

TEST(JsonToHost, ConvertsAsAJsonReaderDoes) {
  auto doc = json::Document::Parse(R"({"b": [1, null, "x", true], "a": {}, "b": {"k": null}, "c": 2.5})");
  ASSERT_TRUE(doc.ok());
  // The second b replaces the first one's value but keeps its place, so b still prints before a.
  EXPECT_EQ(JsonToHost((*doc)->Root()).DebugString(),
            R"(map<string,any>{"b": map<string,any>{"k": nothing}, "a": map<string,any>{}, "c": float64(2.5)})");
  auto list = json::Document::Parse(R"([1, null, "x", true, []])");
  ASSERT_TRUE(list.ok());
  EXPECT_EQ(JsonToHost((*list)->Root()).DebugString(), R"(list<any>[float64(1) nothing "x" true list<any>[]])");
}

}  // namespace
}  // namespace kelvane::sdk
