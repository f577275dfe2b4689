/*
 * Checks that values made lazily from a parsed JSON document look the same as eagerly converted
 * ones, and that reading one part leaves the rest unconverted. The first test compares text forms
 * of both routes through HostToObject. The second calls JsonToObject directly and watches lazy()
 * on the maps, so its reads must keep their order: entries() and String() come after the checks
 * that need untouched maps.
 */
#include "runtime/encoding/json_to_object.h"

#include <gtest/gtest.h>

#include "runtime/encoding/host_to_object.h"
#include "sdk/json_view.h"

namespace kelvane::encoding {
namespace {

using object::MapObj;
using object::Value;

std::shared_ptr<const json::Document> parse(std::string_view text) {
  auto d = json::Document::Parse(text);
  EXPECT_TRUE(d.ok()) << d.error().Message();
  return *d;
}

TEST(JsonToObject, MatchesTheEagerConversion) {
  for (std::string_view text : {
           R"({"list": [{"a": 1, "b": "x", "a": 2}, {"c": null}, [], 1.5], "s": "\u00e9", "n": null})",
           R"([true, false, null, {"k": {"k": {}}}])",
           R"("s")",
           "2",
       }) {
    SCOPED_TRACE(text);
    auto doc = parse(text);
    object::Heap heap;
    Result<Value> eager = HostToObject(heap, sdk::JsonToHost(doc->Root()));
    Result<Value> lazy = HostToObject(heap, sdk::NewJsonView(doc, doc->Root()));
    ASSERT_TRUE(eager.ok() && lazy.ok());
    EXPECT_EQ(lazy->String(), eager->String());
  }
}

TEST(JsonToObject, ConvertsOnlyWhatIsRead) {
  auto doc = parse(R"({"items": [{"name": "a", "tags": {"t": 1}}, {"name": "b", "tags": {"t": 2}}]})");
  object::Heap heap;
  Value root = JsonToObject(heap, doc, doc->Root());
  const std::string_view text = doc->text();
  doc.reset();  // the heap keeps the document

  MapObj& m = root.As<MapObj>();
  const Value items = *m.GetString("items");
  // A lookup by key converts just the value found, so the map itself stays unfilled.
  EXPECT_TRUE(m.lazy());
  auto& elts = items.As<object::ListObj>().elts;
  ASSERT_EQ(elts.size(), 2u);
  MapObj& first = elts[0].As<MapObj>();
  MapObj& second = elts[1].As<MapObj>();
  EXPECT_TRUE(first.lazy() && second.lazy());

  // Strings point into the document; keys are shared within the heap.
  const std::string_view name = first.GetString("name")->As<object::StringObj>().value;
  EXPECT_EQ(name, "a");
  // The address range, not the text, shows that nothing was copied.
  EXPECT_TRUE(name.data() >= text.data() && name.data() < text.data() + text.size());
  EXPECT_TRUE(first.lazy());
  EXPECT_TRUE(Identical(first.entries()[0].key, second.entries()[0].key));
  EXPECT_EQ(second.entries()[1].value.String(), R"({"t": 2.000000})");
  // String() on the line before had to walk this map, which filled it; its counterpart under first
  // was never read.
  EXPECT_TRUE(second.entries()[1].value.As<MapObj>().lazy() == false);
  EXPECT_TRUE(first.entries()[1].value.As<MapObj>().lazy());
}

}  // namespace
}  // namespace kelvane::encoding
