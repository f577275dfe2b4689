#include "base/json_document.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/internal/json_reader_testing.h"
#include "base/text.h"

namespace kelvane::json {

namespace {

// dump writes a node back in document order, repeated keys included:
// numbers with %g, strings quoted with text::Quote.
void dump(std::string& out, Node n) {
  switch (n.kind()) {
    case Kind::kNull: out += "null"; return;
    case Kind::kBool: out += n.AsBool() ? "true" : "false"; return;
    case Kind::kNumber: {
      char buf[32];
      // Seventeen significant digits tell any two doubles apart. The longest result, such as
      // -1.2345678901234567e+308, has 24 characters, so buf holds it with its terminator.
      std::snprintf(buf, sizeof buf, "%.17g", n.AsNumber());
      out += buf;
      return;
    }
    case Kind::kString: out += text::Quote(n.AsString()); return;
    case Kind::kArray: {
      out += '[';
      // The separator is empty before the first element and a space afterwards. Arrays therefore
      // come out without commas, and [1, 2] in the input is expected as [1 2].
      const char* sep = "";
      for (Node e : n.Elements()) {
        out += sep;
        dump(out, e);
        sep = " ";
      }
      out += ']';
      return;
    }
    case Kind::kObject: {
      out += '{';
      const char* sep = "";
      for (Node::Member m : n.Members()) {
        // Keys arrive unescaped and are quoted again here, so a key holding a quote or a tab still
        // gives readable output.
        out += sep + text::Quote(m.key) + ": ";
        dump(out, m.value);
        sep = ", ";
      }
      out += '}';
      return;
    }
  }
}

std::string parse(Reader& r, std::string_view text, Options opts = {}) {
  Result<std::shared_ptr<const Document>> d = r.Parse(text, opts);
  if (!d.ok()) return "error: " + d.error().Message();
  std::string out;
  dump(out, (*d)->Root());
  return out;
}

std::string parse(std::string_view text, Options opts = {}) {
  Reader r;
  return parse(r, text, opts);
}

// same compares two readings of one text node for node, ids included.
void expectSame(Node a, Node b) {
  ASSERT_EQ(a.kind(), b.kind());
  ASSERT_EQ(a.id(), b.id());
  switch (a.kind()) {
    case Kind::kNull: return;
    case Kind::kBool: ASSERT_EQ(a.AsBool(), b.AsBool()); return;
    case Kind::kNumber: ASSERT_EQ(a.AsNumber(), b.AsNumber()); return;
    case Kind::kString: ASSERT_EQ(a.AsString(), b.AsString()); return;
    case Kind::kArray: {
      ASSERT_EQ(a.size(), b.size());
      auto bs = b.Elements().begin();
      for (Node e : a.Elements()) expectSame(e, *bs++);
      ASSERT_TRUE(bs == b.Elements().end());
      return;
    }
    case Kind::kObject: {
      ASSERT_EQ(a.size(), b.size());
      auto bs = b.Members().begin();
      for (Node::Member m : a.Members()) {
        const Node::Member o = *bs++;
        ASSERT_EQ(m.key, o.key);
        expectSame(m.value, o.value);
      }
      ASSERT_TRUE(bs == b.Members().end());
      return;
    }
  }
}

// expectSameEveryWay reads text with the index over the token list, with
// too little lead for it (so the reading starts again the long way, or
// stops part way for a lead of 16), and checks the three agree.
void expectSameEveryWay(std::string_view text) {
  Reader inPlace, separate, partWay;
  ReaderTesting::InPlace(inPlace);
  ReaderTesting::LimitLead(separate, 0);
  ReaderTesting::LimitLead(partWay, 16);
  auto a = inPlace.Parse(text);
  ASSERT_TRUE(a.ok()) << a.error().Message();
  for (Reader* r : {&separate, &partWay}) {
    auto b = r->Parse(text);
    ASSERT_TRUE(b.ok()) << b.error().Message();
    expectSame((*a)->Root(), (*b)->Root());
  }
}

std::string repeat(std::string_view s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

TEST(JsonDocument, Parses) {
  const std::string deep(2000, '[');
  const std::string unclosed(999, '[');
  struct Case {
    std::string_view in, want;
  } cases[] = {
      {"1", "1"},
      {" -2.5e3 ", "-2500"},
      {"true", "true"},
      {"null", "null"},
      {R"("a")", R"("a")"},
      {R"("a\"b\\c\u00e9\ud83d\ude00\n")", R"("a\"b\\cé😀\n")"},
      {"[]", "[]"},
      {"{}", "{}"},
      {R"([1, "x", [true, null], {"k": []}])", R"([1 "x" [true null] {"k": []}])"},
      {R"({"a": {"b": 1}, "c": [1, 2]})", R"({"a": {"b": 1}, "c": [1 2]})"},
      // Repeated keys stay in the document; Find takes the last.
      {R"({"a": 1, "a": 2})", R"({"a": 1, "a": 2})"},
      {R"({"a\"b": "\t"})", R"({"a\"b": "\t"})"},
      {"12345678901234567890", "1.2345678901234567e+19"},
      {"1e-400", "0"},
      // Errors name the character and what was expected there, or the end.
      {"", "error: unexpected end of JSON input"},
      {"   ", "error: unexpected end of JSON input"},
      {"[1,", "error: unexpected end of JSON input"},
      {R"({"a": 1)", "error: unexpected end of JSON input"},
      {R"("abc)", "error: unexpected end of JSON input"},
      {"[1 2]", "error: invalid character '2' after array element at offset 3"},
      {"{1: 2}", "error: invalid character '1' looking for beginning of object key string at offset 1"},
      {R"({"a" 2})", "error: invalid character '2' after object key at offset 5"},
      {R"({"a": 1 "b": 2})", "error: invalid character '\"' after object key:value pair at offset 8"},
      {"tru", "error: unexpected end of JSON input"},
      {"[nul]", "error: invalid character ']' in literal null at offset 4"},
      {"1 2", "error: invalid character '2' after top-level value at offset 2"},
      {"{} x", "error: invalid character 'x' after top-level value at offset 3"},
      {"[01]", "error: invalid character '1' after array element at offset 2"},
      {"[-]", "error: invalid character ']' in numeric literal at offset 2"},
      {"[1.]", "error: invalid character ']' after decimal point in numeric literal at offset 3"},
      {"1e400", "error: number 1e400 at offset 0 is out of range"},
      {"\"a\nb\"", "error: invalid character '\\n' in string literal at offset 2"},
      {"\"\\n\x01\"", "error: invalid character '\\x01' in string literal at offset 3"},
      {R"(["\x"])", "error: invalid character 'x' in string escape code at offset 3"},
      {R"({"\u12g4": 1})", "error: invalid character 'g' in \\u hexadecimal character escape at offset 6"},
      {R"(["\ud800"])", "error: invalid surrogate escape in string literal at offset 2"},
      {"\"\xff\"", "error: invalid UTF-8 at offset 1"},
      {"[\xff]", "error: invalid character '\\xff' looking for beginning of value at offset 1"},
      {deep, "error: JSON text nested too deeply"},
      // Containers that are never closed still fit the index.
      {"[[[[", "error: unexpected end of JSON input"},
      {"{\"a\":[{\"b\":[", "error: unexpected end of JSON input"},
      {unclosed, "error: unexpected end of JSON input"},
  };
  // Read in place, and with the token list apart from the index.
  Reader inPlace, separate;
  ReaderTesting::InPlace(inPlace);
  ReaderTesting::LimitLead(separate, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in.substr(0, 40));
    EXPECT_EQ(parse(inPlace, c.in), c.want);
    EXPECT_EQ(parse(separate, c.in), c.want);
  }
}

TEST(JsonDocument, IndexRunsAheadOfTheTokensWithinItsLead) {
  // The index leads the tokens by a word per open container: the
  // deepest nesting allowed, of arrays and objects, gives the longest lead.
  const std::string arrays = std::string(1000, '[') + std::string(1000, ']');
  const std::string objects = repeat(R"({"a":)", 999) + "{}" + std::string(999, '}');
  const std::string mixed = repeat(R"([{"k":)", 500) + "0" + repeat("}]", 500);
  const std::string deepThenWide = std::string(998, '[') + "[" + repeat("[],{},", 5000) + "[]]" + std::string(998, ']');
  const std::string empties = "[" + repeat("[],{},", 100000) + "{}]";
  const std::string_view cases[] = {"[[[[]]]]", R"({"a":{"b":{}}})", "[]", "{}", "0",
                                    R"("s")", " null ", arrays, objects, mixed, deepThenWide, empties};
  for (std::string_view c : cases) {
    SCOPED_TRACE(c.substr(0, 40));
    expectSameEveryWay(c);
  }
  EXPECT_EQ(parse(std::string(1001, '[') + std::string(1001, ']')), "error: JSON text nested too deeply");
}

TEST(JsonDocument, LargeDocumentReadsTheSameEveryWay) {
  // Large enough for the blocks on huge pages; escaped strings, numbers,
  // repeated keys, and containers empty and full.
  std::string text = "{\"items\": [";
  for (int i = 0; i < 40000; ++i) {
    if (i > 0) text += ",";
    text += R"({"id": )" + std::to_string(i) + R"(, "name": "n\u00e9)" + std::to_string(i) +
            R"(", "tags": {"a": [true, false, null, -1.5e3], "a": {}}, "e": [[], {}], "s": "plain"})";
  }
  text += R"(], "tail": "x\ty"})";
  expectSameEveryWay(text);
}

TEST(JsonDocument, MemoryIsTextAndIndexOnly) {
  // The token list takes four bytes per token, here about one per byte;
  // the index half as many words, and the rest is given back.
  const std::string text = "[" + repeat("1,", 1 << 20) + "1]";
  for (size_t lead : {SIZE_MAX, size_t{0}}) {
    Reader r;
    ReaderTesting::LimitLead(r, lead);
    auto d = r.Parse(text);
    ASSERT_TRUE(d.ok());
    EXPECT_EQ((*d)->Root().size(), (1u << 20) + 1);
    EXPECT_LT((*d)->MemoryUsage(), text.size() + 2 * text.size() + (64u << 10));
  }
}

TEST(JsonDocument, DocumentsOfOneReaderAreIndependent) {
  Reader r;
  const std::string big = "[" + repeat(R"({"k": "v\n"},)", 100000) + "0]";
  auto first = r.Parse(big);
  auto second = r.Parse(R"({"k": [1, 2]})");
  auto third = r.Parse(big);
  auto fourth = r.Parse("[3]");
  ASSERT_TRUE(first.ok() && second.ok() && third.ok() && fourth.ok());
  expectSame((*first)->Root(), (*third)->Root());
  EXPECT_EQ((*second)->Root().Find("k")->size(), 2u);
  EXPECT_EQ((*fourth)->Root().size(), 1u);
  EXPECT_EQ((*first)->Root().size(), 100001u);
}

TEST(JsonDocument, EachLargerDocumentReusesTheBlocksOfTheLastOne) {
  // The blocks a document gives back are kept, and grown in place of a
  // fresh block for a larger document: each must read as if fresh.
  for (int n : {50000, 100000, 200000, 400000}) {
    SCOPED_TRACE(n);
    const std::string text = "[" + repeat(R"({"k": "v\n", "n": 1},)", n) + "{\"last\": true}]";
    auto d = Document::Parse(text);
    ASSERT_TRUE(d.ok());
    Node root = (*d)->Root();
    ASSERT_EQ(root.size(), static_cast<uint32_t>(n) + 1);
    uint32_t seen = 0;
    for (Node e : root.Elements()) {
      if (++seen > static_cast<uint32_t>(n)) break;
      ASSERT_EQ(e.Find("k")->AsString(), "v\n");
    }
    EXPECT_TRUE(std::next(root.Elements().begin(), n) != root.Elements().end());
    EXPECT_TRUE((*std::next(root.Elements().begin(), n)).Find("last")->AsBool());
  }
}

TEST(JsonDocument, TrailingContentIsIgnoredOnlyWhenAsked) {
  EXPECT_EQ(parse(R"({"a": 1} {)", {.TrailingContent = true}), R"({"a": 1})");
  EXPECT_EQ(parse("[1] x"), "error: invalid character 'x' after top-level value at offset 4");
  EXPECT_EQ(parse("7 x", {.TrailingContent = true}), "7");
  // The rest holds an unclosed string and a byte that is not UTF-8, and neither may affect the
  // first value.
  EXPECT_EQ(parse("{\"k\": 1} \"unclosed \xff", {.TrailingContent = true}), R"({"k": 1})");
  // The option covers only what follows the first value. Here the array is still open at x, so the
  // error stays.
  EXPECT_EQ(parse("[1 x", {.TrailingContent = true}), "error: invalid character 'x' after array element at offset 3");
}

TEST(JsonDocument, FindTakesTheLastOfRepeatedKeys) {
  auto d = Document::Parse(R"({"a": 1, "b": {"c": "x"}, "a": 2, "a\"": 3, "\u0061b": 4, "": 5})");
  ASSERT_TRUE(d.ok());
  Node root = (*d)->Root();
  // Both members named "a" are counted.
  EXPECT_EQ(root.size(), 6u);
  EXPECT_EQ(root.Find("a")->AsNumber(), 2);
  EXPECT_EQ(root.Find("b")->Find("c")->AsString(), "x");
  EXPECT_EQ(root.Find("a\"")->AsNumber(), 3);
  EXPECT_EQ(root.Find("ab")->AsNumber(), 4);  // written with an escape
  EXPECT_EQ(root.Find("")->AsNumber(), 5);
  // "c" exists only inside the object under "b"; Find looks at the node's own members and does not
  // descend.
  EXPECT_FALSE(root.Find("c").has_value());
  // In the raw text, what lies between the quote that opens "a" and the quote that opens "b" is
  // exactly this key. Comparing bytes and checking only for a quote on either side would wrongly
  // match.
  EXPECT_FALSE(root.Find("a\": 1, ").has_value());  // never matches across a quote
  // An id taken from a node leads back to the same value through At on the same document.
  EXPECT_EQ((*d)->At(root.Find("b")->id()).Find("c")->AsString(), "x");
}

// expectKeysFound checks, for every object under n, that Find gives the
// last member of each key listed and nothing for keys that differ by a
// byte at either end.
void expectKeysFound(Node n) {
  if (n.kind() == Kind::kArray) {
    for (Node e : n.Elements()) expectKeysFound(e);
  }
  if (n.kind() != Kind::kObject) return;
  for (Node::Member m : n.Members()) {
    uint32_t last = 0;
    for (Node::Member o : n.Members()) {
      if (o.key == m.key) last = o.value.id();
    }
    SCOPED_TRACE(m.key);
    ASSERT_TRUE(n.Find(m.key).has_value());
    EXPECT_EQ(n.Find(m.key)->id(), last);
    for (const std::string& other : {"x" + std::string(m.key), std::string(m.key) + "x", "\"" + std::string(m.key)}) {
      bool listed = false;
      for (Node::Member o : n.Members()) listed = listed || o.key == other;
      EXPECT_EQ(n.Find(other).has_value(), listed) << other;
    }
    expectKeysFound(m.value);
  }
}

TEST(JsonDocument, KeysAreReadBackFromTheText) {
  struct Case {
    std::string_view in, want;
  } cases[] = {
      {R"({"a\"b": 1, "c\\": 2, "\u00e9": 3})", R"({"a\"b": 1, "c\\": 2, "é": 3})"},
      {R"({"\\": 1, "\"": 2, "\\\"": 3, "x\\\\": 4})", R"({"\\": 1, "\"": 2, "\\\"": 3, "x\\\\": 4})"},
      {"{ \t\n\r\"a\" \t\n\r: \t\n\r1 \t\n\r, \"b\":2,\"c\"\n:\r\"v\"}", R"({"a": 1, "b": 2, "c": "v"})"},
      {R"({"": 1, "": {"": []}, "x": ""})", R"({"": 1, "": {"": []}, "x": ""})"},
      {R"({"k": 1, "k": 2, "j": 0, "k": 3})", R"({"k": 1, "k": 2, "j": 0, "k": 3})"},
      {R"({"n": null, "t": true, "f": false, "i": -0.5, "s": "p", "e": "q\"\n", "a": [1], "o": {"z": 0}})",
       R"({"n": null, "t": true, "f": false, "i": -0.5, "s": "p", "e": "q\"\n", "a": [1], "o": {"z": 0}})"},
      // A key ending in what a shorter key would be, behind an escaped quote.
      {R"({"x\"b": 1, "\"b": 2, "b": 3, "xb": 4})", R"({"x\"b": 1, "\"b": 2, "b": 3, "xb": 4})"},
      {R"({"\u0062": 1, "b": 2, "\u0062": 3})", R"({"b": 1, "b": 2, "b": 3})"},
      // Keys around a word's length, and keys ending in another.
      {R"({"ight888": 1, "seven77": 2, "eight888": 3, "xseven77": 4, "sixsix": 5, "a_long_key": 6, "xsixsix": 7})",
       R"({"ight888": 1, "seven77": 2, "eight888": 3, "xseven77": 4, "sixsix": 5, "a_long_key": 6, "xsixsix": 7})"},
      {R"([[[]], {"a": {}}, [{}], {"a": [[], {}], "b": {"c": {}}}])",
       R"([[[]] {"a": {}} [{}] {"a": [[] {}], "b": {"c": {}}}])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(parse(c.in), c.want);
    expectSameEveryWay(c.in);
    auto d = Document::Parse(c.in);
    ASSERT_TRUE(d.ok());
    expectKeysFound((*d)->Root());
  }
}

TEST(JsonDocument, ContainersAtTheEdgesOfPacking) {
  // Up to 255 elements or members pack into a container's two words; from
  // 256 the count is kept apart.
  for (int count : {255, 256, 257, 300}) {
    SCOPED_TRACE(count);
    std::string array = "[", object = "{";
    for (int i = 0; i < count; ++i) {
      const std::string sep = i > 0 ? "," : "";
      array += sep + R"({"\u0061": )" + std::to_string(i) + R"(, "b": [[], {}]})";
      object += sep + "\"k" + std::to_string(i) + "\": " + (i % 2 ? R"({"\"": [0]})" : std::to_string(i));
    }
    array += "]";
    object += R"(, "\u006b0": "last"})";
    expectSameEveryWay(array);
    expectSameEveryWay(object);
    auto a = Document::Parse(array);
    auto o = Document::Parse(object);
    ASSERT_TRUE(a.ok() && o.ok());
    EXPECT_EQ((*a)->Root().size(), static_cast<uint32_t>(count));
    int i = 0;
    for (Node e : (*a)->Root().Elements()) {
      ASSERT_EQ(e.Find("a")->AsNumber(), i++);
      ASSERT_EQ(e.Find("b")->size(), 2u);
    }
    EXPECT_EQ(i, count);
    EXPECT_EQ((*o)->Root().size(), static_cast<uint32_t>(count + 1));
    EXPECT_EQ((*o)->Root().Find("k0")->AsString(), "last");
    EXPECT_EQ((*o)->Root().Find("k1")->Find("\"")->size(), 1u);
    expectKeysFound((*o)->Root());
  }
}

TEST(JsonDocument, ContainersAtTheEdgeOfPackedTotals) {
  // A container of few members packs while its words number below 2^23:
  // two words of its own, the big array (two words and its elements) and
  // the number after it.
  for (size_t elements : {(size_t{1} << 23) - 6, (size_t{1} << 23) - 5}) {
    SCOPED_TRACE(elements);
    const std::string text = R"({"big": [)" + repeat("1,", elements - 1) + R"(1], "\u0061": 2})";
    auto d = Document::Parse(text);
    ASSERT_TRUE(d.ok());
    Node root = (*d)->Root();
    EXPECT_EQ(root.size(), 2u);
    EXPECT_EQ(root.Find("big")->size(), elements);
    EXPECT_EQ(root.Find("a")->AsNumber(), 2);
    std::vector<std::string_view> keys;
    for (Node::Member m : root.Members()) keys.push_back(m.key);
    EXPECT_EQ(keys, (std::vector<std::string_view>{"big", "a"}));
  }
}

TEST(JsonDocument, KeysTakeNoWords) {
  // Each element takes three words, two for the object and one for its
  // value, for thirteen bytes of text; a word for the key would make five.
  const std::string text = "[" + repeat(R"({"key": 1},  )", 1 << 16) + "0]";
  auto d = Document::Parse(text);
  ASSERT_TRUE(d.ok());
  EXPECT_LT((*d)->MemoryUsage(), 2 * text.size() + (64u << 10));
}

TEST(JsonDocument, ReadsFiles) {
  const std::string path = testing::TempDir() + "/json_document_test.json";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before ReadFile opens it.
  std::ofstream(path) << R"({"k": [1, 2]})";
  auto d = Document::ReadFile(path);
  ASSERT_TRUE(d.ok()) << d.error().Message();
  EXPECT_EQ((*d)->Root().Find("k")->size(), 2u);
  // Removing the file cleans up and also makes the same path serve for the missing file case
  // below.
  std::remove(path.c_str());
  auto missing = Document::ReadFile(path);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().Message(), "open " + path + ": no such file or directory");
}

}  // namespace
}  // namespace kelvane::json
