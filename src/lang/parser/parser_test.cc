/*
 * Tests the parser through what callers can observe: the dumped tree, error texts and their order,
 * attached comments and the printed trace. The parse helper reduces a result to two strings, which
 * the table tests compare exactly, so a shift in precedence, wording or position shows up as a
 * text difference. Tests that need the error list, the nodes or a mode call ParseFile or ParseExpr
 * themselves.
 */
#include "lang/parser/parser.h"

#include <gtest/gtest.h>

#include "lang/ast/dump.h"
#include "lang/scanner/error.h"

namespace kelvane::parser {
namespace {

struct Parsed {
  std::string tree;
  std::string err;
};

Parsed parse(std::string_view src) {
  token::FileSet fs;
  FileResult r = ParseFile(fs, "p.kelvane", src);
  // The source is passed in, so no read can fail and r.file is set even after an abandoned parse.
  // Both strings are made while the tree is still alive.
  return {ast::Dump(r.file.get()), r.err.Message()};
}

// In the dump each binary or prefix operation gets its own parentheses, while parentheses from the
// source appear as paren(...). A missing slice bound prints as a dash, so a[2:] gives a[2:-]. The
// else rows pin its precedence: tighter than ==, looser than +.
TEST(Parser, Trees) {
  struct Case {
    std::string_view src, tree;
  } cases[] = {
      {"", ""},
      {"main = rule { true }", "main = rule(true)"},
      {"main = rule when x > 1 { y }", "main = rule(when (x > 1), y)"},
      {"main = rule {\n  x\n}", "main = rule(x)"},
      {"main = rule { x; }", "main = rule(x)"},
      {"x = a is not b", "x = (a is not b)"},
      {"x = a not in b", "x = (a not in b)"},
      {"x = a not contains b or c not matches d", "x = ((a not contains b) or (c not matches d))"},
      {"x = a + b not in c", "x = ((a + b) not in c)"},
      {"x = a == b else c", "x = (a == (b else c))"},
      {"x = a + b else c", "x = ((a + b) else c)"},
      {"x = a - b - c", "x = ((a - b) - c)"},
      {"x = a or b and c", "x = (a or (b and c))"},
      {"x = a xor b or c", "x = ((a xor b) or c)"},
      {"x = not a and b", "x = ((not a) and b)"},
      {"x = -a * b % c", "x = (((-a) * b) % c)"},
      {"x = !(a)", "x = (!paren(a))"},
      {"x = +1 - -2", "x = ((+1) - (-2))"},
      {"f(1, 2,)", "call(f, 1, 2)"},
      {"f()", "call(f)"},
      {"x = a.b.rule.all[1][2:][:3][:](c)", "x = call(a.b.rule.all[1][2:-][-:3][-:-], c)"},
      {"x = [1, \"s\", 2.5,]", "x = [1, \"s\", 2.5]"},
      {"x = {\"a\": 1, 2: [3],}", "x = {\"a\": 1, 2: [3]}"},
      {"x = {}", "x = {}"},
      {"x = func(a, b,) { return a }", "x = func(a, b){return a}"},
      {"x = func() { }", "x = func(){}"},
      {"x = all l as v { v > 1 }", "x = all(l as v){(v > 1)}"},
      {"x = any m as k, v {\n k\n}", "x = any(m as k, v){k}"},
      {"x += 1\ny -= 2\nz *= 3\nw /= 4\nv %= 5", "x += 1; y -= 2; z *= 3; w /= 4; v %= 5"},
      {"if a { b = 1 } else if c { } else { d() }",
       "if a{b = 1} else if c{} else {call(d)}"},
      {"for l as i, v { if v { break }\ncontinue }", "for l as i, v{if v{break}; continue}"},
      {"import \"time\"\nimport \"strings\" as s\nx = 1",
       "import \"time\"; import \"strings\" as s; x = 1"},
      {"x = 1;;\n", "x = 1; empty;"},
      {"}\nx = 1", "empty; empty; x = 1"},
      {"{ x = 1 }", "{x = 1}"},
      {"1\n\"s\"\n[a]\n(b)", "1; \"s\"; [a]; paren(b)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.src);
    Parsed p = parse(c.src);
    // Checked before the tree, so that a failed parse shows its cause first.
    EXPECT_EQ(p.err, "");
    EXPECT_EQ(p.tree, c.tree);
  }
}

TEST(Parser, Errors) {
  struct Case {
    std::string_view src, err;
  } cases[] = {
      {"x = 1 y = 2", "p.kelvane:1:7: expected ';', found 'IDENT' y"},
      {"x = [1, 2\n]", "p.kelvane:1:10: missing ',' before newline in list literal"},
      {"x = {1: 2\n}", "p.kelvane:1:10: missing ',' before newline in map literal"},
      {"f(1, 2\n)", "p.kelvane:1:7: missing ',' before newline in argument list"},
      {"x = [1 2]", "p.kelvane:1:8: missing ',' in list literal"},
      {"x = a not is b", "p.kelvane:1:11: expected contains, matches, or in"},
      {"x = [a not, b in c]", "p.kelvane:1:11: expected contains, matches, or in"},
      {"x = a[1:2:3]", "p.kelvane:1:10: expected ']', found ':'"},
      {"x = }", "p.kelvane:1:5: expected operand, found '}'"},
      {"f(1\n", "p.kelvane:1:4: missing ',' before newline in argument list"},
      {"x = (1\n)", "p.kelvane:1:7: expected ')', found newline (and 1 more errors)"},
      {"x = 1\nimport \"a\"", "p.kelvane:2:1: expected statement, found 'import'"},
      {"-x", "p.kelvane:1:1: expected statement, found '-'"},
      {"if a { } else x", "p.kelvane:1:15: expected if statement or block, found 'IDENT' x"},
      {"if a { }\nelse { }", "p.kelvane:2:1: expected statement, found 'else'"},
      {"x = a.(b)", "p.kelvane:1:7: expected selector, found '('"},
      {"x = func(a.b) {}", "p.kelvane:1:11: expected ')', found '.'"},
      {"for x as 1 { }", "p.kelvane:1:10: expected 'IDENT', found 'INT' 1"},
      {"import x", "p.kelvane:1:8: expected 'STRING', found 'IDENT' x"},
      {"x = rule { a b }", "p.kelvane:1:14: expected '}', found 'IDENT' b"},
      {"x = all l as v { a b }", "p.kelvane:1:20: expected ';', found 'IDENT' b"},
      {"x = 1, y = 2", "p.kelvane:1:6: expected ';', found ','"},
      {"x = \"a", "p.kelvane:1:5: string literal not terminated"},
      {"x = a\ny = b c\nz = d e f", "p.kelvane:2:7: expected ';', found 'IDENT' c (and 1 more errors)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.src);
    EXPECT_EQ(parse(c.src).err, c.err);
  }
}

TEST(Parser, OneErrorPerLineButAllScannerErrors) {
  token::FileSet fs;
  FileResult r = ParseFile(fs, "p.kelvane", "x = 1 y z\na = $ & b");
  const auto* list = r.err.As<scanner::ErrorList>();
  ASSERT_NE(list, nullptr);
  std::string all;
  for (const auto& e : list->errors()) all += e.Text() + "\n";
  EXPECT_EQ(all,
            "p.kelvane:1:7: expected ';', found 'IDENT' y\n"
            "p.kelvane:2:5: illegal character U+0024 '$'\n"
            "p.kelvane:2:7: illegal character U+0026 '&'\n");
}

TEST(Parser, TooManyErrors) {
  std::string src;
  for (int i = 0; i < 12; ++i) src += "a b\n";
  token::FileSet fs;
  FileResult r = ParseFile(fs, "p.kelvane", src);
  ASSERT_NE(r.err.As<scanner::ErrorList>(), nullptr);
  EXPECT_EQ(r.err.As<scanner::ErrorList>()->Len(), 11u);
  EXPECT_EQ(r.err.Message(), "p.kelvane:1:3: expected ';', found 'IDENT' b (and 10 more errors)");
  EXPECT_TRUE(r.file->Stmts.empty());

  token::FileSet fs2;
  // With the limit off, the twelve lines and the added thirteenth each contribute one error.
  FileResult all = ParseFile(fs2, "p.kelvane", src + "x = 1 y", ReportAllErrors);
  EXPECT_EQ(all.err.As<scanner::ErrorList>()->Len(), 13u);
}

TEST(Parser, DeepNestingIsASyntaxError) {
  for (std::string open : {"(", "[", "-", "not ", "{1: "}) {
    SCOPED_TRACE(open);
    // The prefix operators have nothing to close, so their closer is empty.
    std::string close = open == "(" ? ")" : open == "[" ? "]" : open == "{1: " ? "}" : "";
    auto nested = [&](int n) {
      std::string s = "x = ";
      for (int i = 0; i < n; ++i) s += open;
      s += "1";
      for (int i = 0; i < n; ++i) s += close;
      return s;
    };
    // 900 levels reach depth 902, counting the statement and the innermost number, which is under
    // the limit of 1000. The 100000 below would strain the stack if the parser recursed through
    // all of them.
    EXPECT_EQ(parse(nested(900)).err, "");
    Parsed deep = parse(nested(100000));
    EXPECT_NE(deep.err.find("expression or block nested too deeply (more than 1000 levels)"),
              std::string::npos)
        << deep.err.substr(0, 200);
  }
  std::string blocks(100000, '{');
  EXPECT_NE(parse(blocks).err.find("nested too deeply"), std::string::npos);
  // An else-if chain looks flat but is parsed by recursion, so 5000 links must hit the same limit.
  std::string elifs = "if a { }";
  for (int i = 0; i < 5000; ++i) elifs += " else if a { }";
  EXPECT_NE(parse(elifs).err.find("nested too deeply"), std::string::npos);
}

TEST(Parser, DocComments) {
  // Renders the attached comments as one line: the file's, then doc/line for each import, then the
  // doc of each rule that is assigned directly.
  auto docOf = [](std::string_view src) {
    token::FileSet fs;
    FileResult r = ParseFile(fs, "p.kelvane", src);
    EXPECT_FALSE(r.err) << r.err.Message();
    std::string out = "file:" + ast::TextOf(r.file->Doc);
    for (auto* imp : r.file->Imports) {
      out += " import:" + ast::TextOf(imp->Doc) + "/" + ast::TextOf(imp->Comment);
    }
    for (auto* st : r.file->Stmts) {
      if (auto* a = ast::As<ast::AssignStmt>(st)) {
        if (auto* rule = ast::As<ast::RuleLit>(a->Rhs)) out += " rule:" + ast::TextOf(rule->Doc);
      }
    }
    return out;
  };
  // The blank line makes this the file's comment and leaves the import without one.
  EXPECT_EQ(docOf("# policy\n\nimport \"time\""), "file:policy import:/");
  // Here the comment touches the import, so it goes to the import and the file gets none.
  EXPECT_EQ(docOf("# imp\nimport \"time\" # line\nx = 1"), "file: import:imp/line");
  // Nothing follows on a later line: not a line comment.
  EXPECT_EQ(docOf("import \"time\" # line\n"), "file: import:/");
  EXPECT_EQ(docOf("import \"a\"\n# main rule\nmain = rule { true }"), "file: import:/ rule:main rule");
  EXPECT_EQ(docOf("import \"a\"\n# far\n\nmain = rule { true }"), "file: import:/ rule:");
  // Only line numbers count for a rule, so the comment trailing the statement above is taken as
  // its doc.
  EXPECT_EQ(docOf("x = 1 # trailing\nmain = rule { true }"), "file: rule:trailing");
}

TEST(Parser, ParseExpr) {
  EXPECT_EQ(ast::Dump(ParseExpr("foo").expr.get()), "foo");
  EXPECT_EQ(ast::Dump(ParseExpr("foo/bar").expr.get()), "(foo / bar)");
  EXPECT_EQ(ast::Dump(ParseExpr("a.b\n").expr.get()), "a.b");
  // The error sits at column 5, just past the four letters. Later errors on that line are
  // suppressed, so the message mentions no others.
  ExprResult bad = ParseExpr("rule");
  EXPECT_EQ(bad.expr, nullptr);
  EXPECT_EQ(bad.err.Message(), "1:5: expected '{', found 'EOF'");
  EXPECT_EQ(ParseExpr("a b").err.Message(), "1:3: expected 'EOF', found 'IDENT' b");
}

TEST(Parser, ReadErrors) {
  token::FileSet fs;
  FileResult r = ParseFile(fs, "/nonexistent/p.kelvane", std::nullopt);
  // A null file marks a read failure; syntax errors return a file.
  EXPECT_EQ(r.file, nullptr);
  EXPECT_EQ(r.err.Message(), "open /nonexistent/p.kelvane: no such file or directory");
}

}  // namespace
}  // namespace kelvane::parser

namespace kelvane::parser {
namespace {

TEST(Parser, TraceMode) {
  testing::internal::CaptureStdout();
  token::FileSet fs;
  ParseFile(fs, "p", "x = -1\n", TraceMode);
  // The trace is written with C stdio, whose buffer must be flushed before the capture is read.
  std::fflush(stdout);
  std::string out = testing::internal::GetCapturedStdout();
  const std::string head =
            "    1:  1: File (\n"
            "    1:  1: . StatementList (\n"
            "    1:  1: . . Statement (\n"
            "    1:  1: . . . SimpleStmt (\n";
  EXPECT_EQ(out.substr(0, head.size()), head);
  // Nine dots for the nine productions open around x, from File down to Operand. The = is consumed
  // in SimpleStmt, at four, and the minus in UnaryExpr, at seven.
  EXPECT_NE(out.find("    1:  1: . . . . . . . . . IDENT x\n"), std::string::npos);
  EXPECT_NE(out.find("    1:  3: . . . . \"=\"\n"), std::string::npos);
  EXPECT_NE(out.find("    1:  5: . . . . . . . \"-\"\n"), std::string::npos);
  // Scopes close at the end-of-file token, which is at column 8 after a source of seven bytes.
  const std::string tail = "    1:  8: . )\n    1:  8: )\n";
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
}

}  // namespace
}  // namespace kelvane::parser
