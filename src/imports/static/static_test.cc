/*
 * Tests the static import from the outside: data goes in through Configure, FromJson, FromFile or
 * NewObject, and read turns what comes back into text for comparison. The key tests run the same
 * cases over host maps and over JSON read in place, which have to agree. Records get their own
 * test, with DynamicRecord standing for objects that answer keys beyond their fields, and
 * Underscore is checked directly.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "imports/static/import.h"
#include "imports/static/struct.h"
#include "lang/object/objects.h"
#include "runtime/encoding/host_to_object.h"
#include "sdk/host_map.h"
#include "sdk/json_view.h"

namespace kelvane::imports::static_ {
namespace {

using sdk::HostKind;
using sdk::HostType;
using sdk::HostValue;

// read asks imp for keys and gives the result as the evaluator would see
// it: the text form of the converted value, "undefined", or the error.
std::string read(sdk::Import& imp, std::vector<std::string> keys) {
  sdk::GetReq req;
  req.Keys = std::move(keys);
  req.KeyId = 42;
  // Sends a batch of one request, so its answer is element 0 of the result.
  auto res = imp.Get(std::span<const sdk::GetReq>(&req, 1));
  if (!res.ok()) return "error: " + res.error().Message();
  // The heap is local to this call, so the converted value is rendered to text before the heap
  // goes away.
  object::Heap heap;
  Result<object::Value> v = encoding::HostToObject(heap, (*res)[0].Value);
  if (!v.ok()) return "conversion error: " + v.error().Message();
  return v->String();
}

constexpr std::string_view kData = R"({
  "a": {"b": 1, "k": null},
  "list": [{"x": 1}, null, "s"],
  "_test_gob": "just data",
  "nested": {"deeper": {"deepest": true}}
})";

// Both shapes of data answer alike: host maps, as a program embedding the
// engine would pass them, and JSON read in place.
std::vector<std::shared_ptr<sdk::Import>> bothShapes() {
  // The parse result is dereferenced unchecked, so kData has to stay valid JSON.
  auto doc = *json::Document::Parse(kData);
  auto fromHost = New();
  // JsonToHost copies the document into host values, so this import is served by MapNamespace,
  // while the FromJson one below is served by DocumentNamespace.
  EXPECT_FALSE(fromHost->Configure(sdk::JsonToHost(doc->Root())));
  return {fromHost, *FromJson(doc, doc->Root())};
}

TEST(StaticImport, ReadsKeys) {
  struct Case {
    std::vector<std::string> keys;
    std::string want;
  } cases[] = {
      {{"a", "b"}, "1.000000"},
      {{"a"}, R"({"b": 1.000000, "k": null})"},  // a null member reads as null in its map...
      {{"a", "k"}, "undefined"},                 // ...and as undefined on its own
      {{"x"}, "undefined"},
      {{"a", "b", "c"}, "undefined"},
      {{"list"}, R"([{"x": 1.000000} null "s"])"},
      {{"list", "x"}, "undefined"},  // lists are not walked into
      {{"_test_gob"}, R"("just data")"},
      {{"nested", "deeper", "deepest"}, "true"},
      {{"nested"}, R"({"deeper": {"deepest": true}})"},
  };
  for (auto& imp : bothShapes()) {
    for (const Case& c : cases) {
      // The trace names the keys but not the shape of data, so a failure in only one shape shows
      // once and a failure in both shows twice.
      SCOPED_TRACE(testing::PrintToString(c.keys));
      EXPECT_EQ(read(*imp, c.keys), c.want);
    }
    EXPECT_EQ(read(*imp, {"a", "f"}), "undefined");
  }
}

TEST(StaticImport, ConfigurationAndFiles) {
  auto imp = New();
  EXPECT_FALSE(imp->Configure(HostValue()));
  EXPECT_EQ(read(*imp, {"a"}), "undefined");
  // Wrap makes a new list of this one, which is still no namespace, so Configure refuses it.
  EXPECT_EQ(New()->Configure(HostValue::List(HostType::Any(), {})).Message(),
            "static import data must be an object, got list");
  // The text is valid JSON, so Parse succeeds and the failure comes from Configure: a view of an
  // array is an object of kind json, but not a namespace.
  auto doc = *json::Document::Parse("[1]");
  EXPECT_EQ(FromJson(doc, doc->Root()).error().Message(), "static import data must be an object, got json");

  const std::string path = testing::TempDir() + "/static_test.json";
  // The stream is a temporary that is destroyed at the end of this statement, which flushes and
  // closes the file before FromFile opens it.
  std::ofstream(path) << kData;
  auto fromFile = FromFile(path);
  ASSERT_TRUE(fromFile.ok()) << fromFile.error().Message();
  EXPECT_EQ(read(**fromFile, {"a", "b"}), "1.000000");
  // Removing the file cleans up and also sets up the next check, which needs a path that cannot be
  // opened.
  std::remove(path.c_str());
  EXPECT_EQ(FromFile(path).error().Message(), "open " + path + ": no such file or directory");
}

// An upper-case letter is held back until the next one is seen. In XMLName the N opens a new word
// because a lower-case letter follows, while in UserID the final D stays in its run. A digit is
// not upper-case, so X1Y splits only before the Y. The last pair covers letters beyond ASCII.
TEST(Underscore, SplitsWords) {
  for (auto [in, want] : std::initializer_list<std::pair<std::string_view, std::string_view>>{
           {"Value", "value"},
           {"StructSingle", "struct_single"},
           {"ID", "id"},
           {"UserID", "user_id"},
           {"XMLName", "xml_name"},
           {"aB", "a_b"},
           {"X1Y", "x1_y"},
           {"", ""},
           {"already_snake", "already_snake"},
           {"ÜberÅr", "über_år"}}) {
    EXPECT_EQ(Underscore(in), want) << in;
  }
}

// The defaults describe a plain visible field. A missing tag and an empty one differ: nullopt
// keeps the snake-case name, while "" hides the field.
sdk::HostField field(std::string name, HostValue v, std::optional<std::string> tag = std::nullopt,
                     bool isPrivate = false, bool embedded = false) {
  return {std::move(name), std::move(tag), isPrivate, std::move(v), embedded};
}

// DynamicRecord has the field Field and answers the keys extra and fail
// itself.
class DynamicRecord final : public Dynamic {
 public:
  HostValue Record() const override {
    return HostValue::Record({field("Field", HostValue::String("from the field"))});
  }
  Result<HostValue> KelvaneGet(std::string_view key) override {
    if (key == "fail") return Error::New("no such luck");
    // Answers field as well, although the record has it, so that the test can tell which side
    // wins: "from the field" is expected, never "dynamic field".
    if (key == "extra" || key == "field") return HostValue::String("dynamic " + std::string(key));
    return HostValue();
  }
  // Has to list field too, because AsMap takes the keys of a Dynamic from here and not from its
  // record.
  std::vector<std::string> KelvaneKeys() override { return {"field", "extra"}; }
};

TEST(StaticImport, ReadsRecords) {
  HostValue inner = HostValue::Record({field("InnerValue", HostValue::Int64(1))});
  // The fields take different ways through addFields: plain names, an empty tag, a renaming tag, a
  // private field and two embedded records. Squashed is held by reference, so its fields are found
  // only if the reference is followed.
  HostValue rec = HostValue::Record({
      field("Value", HostValue::Int64(2)),
      field("UserID", HostValue::String("u")),
      field("Hidden", HostValue::Int64(3), ""),
      field("Renamed", HostValue::Int64(4), "foo"),
      field("secret", HostValue::Int64(5), std::nullopt, true),
      field("Squashed", HostValue::Ref(inner), ",squash", false, true),
      field("EmbeddedType", inner, std::nullopt, false, true),
      field("Dyn", HostValue::Object(std::make_shared<DynamicRecord>())),
  });
  auto imp = New();
  // Putting the record under r makes these reads pass through MapNamespace and Wrap before they
  // reach the record's namespace.
  ASSERT_FALSE(imp->Configure(
      HostValue::Map(HostType::Of(HostKind::kString), HostType::Any(), {{HostValue::String("r"), rec}})));
  struct Case {
    std::vector<std::string> keys;
    std::string want;
  } cases[] = {
      {{"r", "value"}, "2"},
      {{"r", "user_id"}, R"("u")"},
      {{"r", "hidden"}, "undefined"},
      {{"r", "renamed"}, "undefined"},
      {{"r", "foo"}, "4"},
      {{"r", "secret"}, "undefined"},
      {{"r", "inner_value"}, "1"},  // promoted from the squashed record
      {{"r", "squashed"}, "undefined"},
      {{"r", "embedded_type", "inner_value"}, "1"},
      {{"r", "dyn", "field"}, R"("from the field")"},  // fields win
      {{"r", "dyn", "extra"}, R"("dynamic extra")"},
      {{"r", "dyn", "nope"}, "undefined"},
      {{"r", "dyn", "fail"}, R"(error: error retrieving key "r.dyn.fail": no such luck)"},
      {{"r", "dyn"}, R"({"extra": "dynamic extra", "field": "from the field"})"},
      {{"r"},
       R"({"dyn": {"extra": "dynamic extra", "field": "from the field"}, "embedded_type": {"inner_value": 1}, )"
       R"("foo": 4, "inner_value": 1, "user_id": "u", "value": 2})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.keys));
    EXPECT_EQ(read(*imp, c.keys), c.want);
  }
}

TEST(NewObject, MakesImportsOfMapsAndConvertsTheRest) {
  object::Heap heap;
  auto doc = *json::Document::Parse(R"({"k": {"x": 1}, "l": [1, 2]})");
  // Shows which way NewObject went: text starting with "import: " comes from a runtime value whose
  // import was asked for x, other text is the converted value itself.
  auto kind = [&](const HostValue& v) -> std::string {
    Result<object::Value> o = NewObject(heap, v);
    if (!o.ok()) return "error: " + o.error().Message();
    if (auto* rt = o->TryAs<object::RuntimeObj>()) {
      auto imp = std::dynamic_pointer_cast<sdk::Import>(rt->value.AsObject());
      return imp == nullptr ? "runtime without an import" : "import: " + read(*imp, {"x"});
    }
    return o->String();
  };
  HostValue hostMap = HostValue::Map(HostType::Of(HostKind::kString), HostType::Any(),
                                     {{HostValue::String("x"), HostValue::Int64(1)}});
  EXPECT_EQ(kind(hostMap), "import: 1");
  EXPECT_EQ(kind(HostValue::Record({field("X", HostValue::Int64(2))})), "import: 2");
  // JSON numbers arrive as floats and print as 1.000000, while the Int64 in the host map above
  // prints as 1.
  EXPECT_EQ(kind(sdk::NewJsonView(doc, *doc->Root().Find("k"))), "import: 1.000000");
  // A view of an array gets no namespace from Wrap, so it falls through to plain conversion.
  EXPECT_EQ(kind(sdk::NewJsonView(doc, *doc->Root().Find("l"))), "[1.000000 2.000000]");
  EXPECT_EQ(kind(HostValue::Int64(3)), "3");
  EXPECT_EQ(kind(HostValue::List(HostType::Any(), {HostValue::String("a")})), R"(["a"])");
  EXPECT_EQ(kind(HostValue::Func({})), "error: cannot convert func to Kelvane value");
}

}  // namespace
}  // namespace kelvane::imports::static_
