#include "runtime/encoding/json_to_object.h"

#include <optional>
#include <string>
#include <vector>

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
  EXPECT_TRUE(m.lazy());
  auto& elts = items.As<object::ListObj>().elts();
  ASSERT_EQ(elts.size(), 2u);
  MapObj& first = elts[0].As<MapObj>();
  MapObj& second = elts[1].As<MapObj>();
  EXPECT_TRUE(first.lazy() && second.lazy());

  // Strings point into the document; keys are shared within the heap.
  const std::string_view name = first.GetString("name")->As<object::StringObj>().value;
  EXPECT_EQ(name, "a");
  EXPECT_TRUE(name.data() >= text.data() && name.data() < text.data() + text.size());
  EXPECT_TRUE(first.lazy());
  EXPECT_TRUE(Identical(first.entries()[0].key, second.entries()[0].key));
  EXPECT_EQ(second.entries()[1].value.String(), R"({"t": 2.000000})");
  EXPECT_TRUE(second.entries()[1].value.As<MapObj>().lazy() == false);
  EXPECT_TRUE(first.entries()[1].value.As<MapObj>().lazy());
}

TEST(JsonToObject, ListsAnswerSizeAndScalarsFromTheDocument) {
  auto doc = parse(R"([["a", 1, true, null, "\u00e9", {"x": 1}, [2]], []])");
  object::Heap heap;
  auto& outer = JsonToObject(heap, doc, doc->Root()).As<object::ListObj>();
  EXPECT_EQ(outer.size(), 2u);
  EXPECT_TRUE(outer.lazy());
  object::ListObj& l = outer.elts()[0].As<object::ListObj>();
  EXPECT_EQ(l.size(), 7u);
  // What the document says must be what a search of the filled list finds:
  // JSON numbers are floats, so the integer 1 is not there.
  struct Case {
    Value v;
    std::optional<bool> held;
  } cases[] = {
      {heap.String("a"), true},      {heap.String("\u00e9"), true}, {heap.String("b"), false},
      {Value::Float(1), true},       {Value::Int(1), false},          {Value::True(), true},
      {Value::False(), false},       {Value::Null(), true},           {Value::Float(2), false},
      {Value::Ref(heap.NewList()), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v.String());
    EXPECT_EQ(l.LazyHolds(c.v), c.held);
  }
  EXPECT_TRUE(l.lazy());
  EXPECT_EQ(outer.elts()[1].As<object::ListObj>().LazyHolds(Value::Null()), std::optional<bool>(false));
}

TEST(JsonToObject, EveryReadOfAKeySharesOneCell) {
  auto doc = parse(R"({"a": [1], "b": {"x": 1}, "c": [], "d": {}, "e": "s", "a": [2]})");
  object::Heap heap;
  MapObj& m = JsonToObject(heap, doc, doc->Root()).As<MapObj>();
  std::vector<Value> first;
  for (std::string_view k : {"a", "b", "c", "d"}) first.push_back(*m.GetString(k));
  first[0].As<object::ListObj>().elts().push_back(Value::Int(3));
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_TRUE(Identical(*m.GetString(std::string(1, static_cast<char>('a' + i))), first[i]));
  }
  EXPECT_TRUE(m.lazy());
  // Filling the map keeps what was handed out, the last "a" included.
  ASSERT_EQ(m.size(), 5u);
  for (size_t i = 0; i < first.size(); ++i) EXPECT_TRUE(Identical(m.entries()[i].value, first[i]));
  EXPECT_EQ(m.entries()[0].value.String(), "[2.000000 3]");
}

TEST(JsonToObject, ACellThatHandedOutOneChildFindsItsSourceThroughIt) {
  auto doc = parse(R"({"a": {"b": {"c": [1]}}, "n": 2})");
  object::Heap heap;
  MapObj& m = JsonToObject(heap, doc, doc->Root()).As<MapObj>();
  MapObj& a = m.GetString("a")->As<MapObj>();
  MapObj& b = a.GetString("b")->As<MapObj>();
  auto& c = b.GetString("c")->As<object::ListObj>();
  c.elts().push_back(Value::Int(3));  // the end of the chain fills itself
  EXPECT_TRUE(m.lazy() && a.lazy() && b.lazy());
  EXPECT_EQ(m.GetString("n")->String(), "2.000000");
  EXPECT_FALSE(m.HasString("x"));
  EXPECT_EQ(m.size(), 2u);
  EXPECT_EQ(m.entries()[0].value.String(), R"({"b": {"c": [1.000000 3]}})");
  EXPECT_TRUE(Identical(*m.GetString("a"), Value::Ref(&a)));
}

}  // namespace
}  // namespace kelvane::encoding
