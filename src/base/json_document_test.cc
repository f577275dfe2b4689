/*
 * Checks parsing and reading by writing each parsed tree back as a string and comparing it with
 * the expected text. The parse helper folds both outcomes into one string, the dumped tree on
 * success or "error: " and the message on failure, so one table covers accepted and rejected input
 * alike. Key lookup, node ids and file reading are tested with direct calls on Document and Node
 * instead.
 */
#include "base/json_document.h"

#include <cstdio>
#include <fstream>

#include <gtest/gtest.h>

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

std::string parse(std::string_view text, Options opts = {}) {
  Result<std::shared_ptr<const Document>> d = Document::Parse(text, opts);
  if (!d.ok()) return "error: " + d.error().Message();
  std::string out;
  // Nodes are valid only while the document lives. d holds it until dump has copied everything
  // into out.
  dump(out, (*d)->Root());
  return out;
}

TEST(JsonDocument, Parses) {
  // 2000 open brackets are expected to pass the depth limit, while 999 must stay within it and
  // fail only because the text ends. Both are named strings because the cases hold views of them.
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
  for (const Case& c : cases) {
    // Cutting the input to 40 characters keeps the trace short for the long bracket inputs; substr
    // accepts shorter ones as they are.
    SCOPED_TRACE(c.in.substr(0, 40));
    EXPECT_EQ(parse(c.in), c.want);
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
