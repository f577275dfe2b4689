// Properties of the printer over every policy in the repository and over
// generated policies: formatting canonical text changes nothing, and the
// output reads back as the same tree.

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "lang/printer/internal/printer.h"
#include "lang/printer/test_util.h"

namespace kelvane::printer::testing {
namespace {

namespace fs = std::filesystem;

// The second Format also shows that the first output parses. A failed ASSERT leaves only this
// function, so a caller's loop goes on unless it looks for failures itself.
void checkProperties(const std::string& src) {
  Result<std::string> once = Format(src);
  ASSERT_TRUE(once.ok()) << once.error().Message();
  Result<std::string> twice = Format(*once);
  ASSERT_TRUE(twice.ok()) << "output does not parse: " << twice.error().Message() << "\n"
                          << *once;
  EXPECT_EQ(*twice, *once) << "not idempotent";
  // Stable text is not enough: a printer that dropped an element could still give the same text
  // twice. Comparing with the tree of src catches that.
  EXPECT_EQ(Shape(*once), Shape(src)) << "tree changed:\n" << *once;
}

TEST(PrinterProperties, RepositoryPolicies) {
  int n = 0;
  for (auto it = fs::recursive_directory_iterator(KELVANE_REPO_DIR);
       it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().filename().string();
    if (it->is_directory() && (name == "build" || name.starts_with("."))) {
      // This acts on the entry the iterator stands on, so it has to run before the increment,
      // which would otherwise descend into the directory.
      it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file()) continue;
    const std::string ext = it->path().extension().string();
    if (ext != ".kelvane" && ext != ".input" && ext != ".golden") continue;
    std::ifstream f(it->path(), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    if (Shape(ss.str()).starts_with("error: ")) continue;  // fixtures of syntax errors
    SCOPED_TRACE(it->path().string());
    checkProperties(ss.str());
    ++n;
  }
  // A walk that finds no policies would otherwise pass without checking anything.
  EXPECT_GT(n, 10);
}

// Gen writes random policies that parse, with random line breaks, blank
// lines and comments wherever the grammar allows them.
class Gen {
 public:
  explicit Gen(unsigned seed) : rng_(seed) {}

  // policy writes a policy of at least minSize bytes.
  std::string policy(size_t minSize = 0) {
    out_.clear();
    if (chance(3)) out_ += "# policy doc\n\n";
    for (int i = 0, n = pick(3); i < n; ++i) {
      out_ += "import \"m" + std::to_string(i) + "\"";
      if (chance(2)) out_ += " as n" + std::to_string(i);
      lineEnd();
    }
    // With minSize 0 this gives 1 to 6 statements. A larger minSize adds statements until the text
    // is long enough, and the last one may overshoot it.
    for (int i = 0, n = 1 + pick(6); i < n || out_.size() < minSize; ++i) stmt(0, false, false);
    out_ += "main = rule { true }";
    if (chance(2)) out_ += "\n";
    return out_;
  }

 private:
  // Gives 0 to n - 1, so n must be above zero.
  int pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }
  bool chance(int n) { return pick(n) == 0; }

  std::string name() {
    static const char* names[] = {"a", "bb", "ccc", "limits", "x", "y", "value_with_long_name",
                                  "k", "v", "request", "z"};
    return names[pick(11)];
  }

  // lineEnd ends a statement: a newline, maybe with a trailing comment
  // and blank lines.
  void lineEnd() {
    switch (pick(6)) {
      case 0: out_ += " # trailing"; break;
      case 1: out_ += " // trailing"; break;
      case 2: out_ += " #"; break;
      case 3: out_ += " /* after */"; break;
      default: break;
    }
    out_ += "\n";
    // One time in four, 0 to 3 blank lines follow. linebreak caps a gap at two newlines, so three
    // blank lines between statements must come out as one.
    for (int i = pick(4) == 0 ? pick(4) : 0; i > 0; --i) out_ += "\n";
    if (chance(6)) out_ += chance(2) ? "# own line\n" : "/* own\n   block */\n";
  }

  // brk is a place where the grammar allows a line break: after an
  // operator, a comma, an opening bracket or a keyword.
  void brk() {
    if (chance(4)) {
      // A line comment runs to the end of its line, so it is written only where a newline follows;
      // the branch that stays on the line uses a block comment.
      if (chance(4)) out_ += chance(2) ? " # note" : " //";
      out_ += "\n";
      if (chance(8)) out_ += "\n";
      if (chance(8)) out_ += "# between\n";
    } else {
      out_ += " ";
      if (chance(12)) out_ += "/* in */ ";
    }
  }

  void stmt(int depth, bool inFunc, bool inLoop) {
    // Past depth 3 only assignments are drawn, which stops the nesting of bodies. Outside a
    // function the draw covers kinds 0 to 3, so control flow and bare blocks appear only with
    // inFunc.
    const int kind = depth > 3 ? 0 : pick(inFunc ? 9 : 4);
    switch (kind) {
      case 0:
      case 1:
        out_ += name();
        if (chance(4)) out_ += "." + name();
        out_ += chance(5) ? " += " : " = ";
        expr(depth + 1);
        break;
      case 2:
        out_ += name() + "(";
        expr(depth + 1);
        out_ += ")";
        break;
      case 3:
        out_ += name() + " = func(" + (chance(2) ? "p, q" : "") + ") {";
        // inLoop starts again as false, since a break in this body cannot belong to a loop around
        // the function.
        body(depth + 1, true, false);
        out_ += "}";
        break;
      case 4:
        out_ += "if ";
        expr(depth + 1);
        out_ += " {";
        body(depth + 1, inFunc, inLoop);
        out_ += "}";
        if (chance(2)) {
          out_ += " else {";
          body(depth + 1, inFunc, inLoop);
          out_ += "}";
        }
        break;
      case 5:
        out_ += "for " + name() + " as " + name() + (chance(2) ? ", " + name() : "") + " {";
        body(depth + 1, inFunc, true);
        out_ += "}";
        break;
      case 6:
        out_ += "return ";
        expr(depth + 1);
        break;
      case 7:
        out_ += inLoop ? (chance(2) ? "break" : "continue") : "x = 1";
        break;
      default:
        out_ += "{";
        body(depth + 1, inFunc, inLoop);
        out_ += "}";
    }
    lineEnd();
  }

  void body(int depth, bool inFunc, bool inLoop) {
    // The short form holds 0 to 2 assignments, such as " x = a; x = k ", and no comment, because a
    // line comment would swallow the closing brace that the caller adds.
    if (chance(3)) {  // one line
      for (int i = 0, n = pick(3); i < n; ++i) {
        out_ += i > 0 ? "; " : " ";
        out_ += "x = " + name();
      }
      out_ += " ";
      return;
    }
    out_ += "\n";
    for (int i = 0, n = pick(4); i < n; ++i) stmt(depth, inFunc, inLoop);
  }

  void expr(int depth) {
    // Operands are joined without parentheses, so the parser's own precedence decides the tree
    // that Shape compares.
    if (depth > 4 || chance(3)) return operand(depth);
    static const char* ops[] = {"+", "-", "*", "/", "%", "==", "!=", "<", ">=", "and", "or",
                                "xor", "in", "not in", "contains", "matches", "is", "is not",
                                "else"};
    operand(depth);
    out_ += std::string(" ") + ops[pick(19)];
    brk();
    expr(depth + 1);
  }

  void operand(int depth) {
    // Past depth 4 only the first three cases remain. They contain no further expression, so the
    // recursion ends.
    switch (depth > 4 ? pick(3) : pick(14)) {
      case 0: out_ += name(); break;
      case 1: out_ += std::to_string(pick(1000)); break;
      case 2: out_ += chance(2) ? "\"s\"" : "1.5"; break;
      case 3: out_ += name() + "." + name(); break;
      case 4:
        out_ += chance(2) ? "not " : "-";
        operand(depth + 1);
        break;
      case 5:
        out_ += "(";
        expr(depth + 1);
        out_ += ")";
        break;
      case 6: list(depth, "[", "]", false); break;
      case 7: list(depth, "{", "}", true); break;
      case 8:
        out_ += name();
        list(depth, "(", ")", false);
        break;
      case 9:
        out_ += name() + "[";
        if (chance(2)) {
          expr(depth + 1);
        } else {
          if (chance(2)) expr(depth + 1);
          out_ += ":";
          if (chance(2)) expr(depth + 1);
        }
        out_ += "]";
        break;
      case 10:
        out_ += "rule ";
        if (chance(3)) {
          out_ += "when ";
          expr(depth + 1);
          out_ += " ";
        }
        out_ += "{";
        out_ += chance(2) ? " " : "\n";
        expr(depth + 1);
        out_ += chance(2) ? " }" : "\n}";
        break;
      case 11:
        out_ += chance(2) ? "all " : "any ";
        out_ += name() + " as " + name() + " {";
        out_ += chance(2) ? " " : "\n";
        expr(depth + 1);
        out_ += chance(2) ? " }" : "\n}";
        break;
      case 12:
        out_ += "func(p) {";
        body(depth + 1, true, false);
        out_ += "}";
        break;
      default:
        out_ += "f(" + name() + ")";
    }
  }

  // list writes elements between open and close; a closing bracket on a
  // line of its own needs a trailing comma.
  void list(int depth, const char* open, const char* close, bool pairs) {
    out_ += open;
    const int n = pick(5);
    // An empty list stays on one line, because the trailing comma of the multi-line form would
    // have no element before it.
    const bool multi = n > 0 && chance(2);
    if (multi) out_ += "\n";
    for (int i = 0; i < n; ++i) {
      if (i > 0) {
        out_ += ",";
        if (multi && chance(2)) {
          out_ += chance(5) ? " # el\n" : "\n";
        } else {
          out_ += " ";
        }
      }
      if (pairs) {
        // Quotes take the longest name from 20 to 22 characters, past kSmallKey. After a key of 3
        // characters the ratio 22 / 3 exceeds kKeyRatio, so for pairs that fit on a line exprList
        // starts a new section instead of aligning them.
        out_ += chance(2) ? "\"" + name() + "\"" : name();
        out_ += ": ";
      }
      // Two levels deeper, so that nested lists end soon: elements go from depth 1 to 3 to 5,
      // where operand writes only leaves.
      expr(depth + 2);
    }
    if (multi) out_ += ",\n";
    out_ += close;
  }

  std::mt19937 rng_;
  std::string out_;
};

TEST(PrinterProperties, GeneratedPolicies) {
  for (unsigned seed = 1; seed <= 1000; ++seed) {
    const std::string src = Gen(seed).policy();
    SCOPED_TRACE("seed " + std::to_string(seed) + ":\n" + src);
    // A source that does not parse is a mistake of Gen, not of the printer, so it stops the test
    // before any formatting.
    ASSERT_FALSE(Shape(src).starts_with("error: ")) << Shape(src);
    checkProperties(src);
    if (HasFatalFailure() || HasNonfatalFailure()) break;  // one report is enough
  }
}

// A large file is aligned and trimmed in pieces as it is printed; the
// result must be the text of the whole rendered at once.
TEST(PrinterProperties, LargeFileRenderedInPieces) {
  // 1 << 18 is 262144 bytes, four times kChunk, so the output is large enough to reach the size at
  // which writeByte renders and clears its buffer at a form feed.
  const std::string src = Gen(7).policy(1 << 18);
  token::FileSet fset;
  parser::FileResult r = parser::ParseFile(fset, "in.kelvane", src);
  ASSERT_FALSE(r.err) << r.err.Message();
  std::string pieces;
  ASSERT_FALSE(Fprint(pieces, fset, r.file.get()));

  // This printer is given no sink, so output() still holds the raw text in full and a single
  // Render call aligns it all.
  internal::Context ctx(fset);
  internal::Printer p(ctx);
  ASSERT_TRUE(p.printNode(r.file.get()));
  std::string whole;
  internal::Render(p.output(), whole);
  EXPECT_TRUE(pieces == whole);  // megabytes: no dump on failure
  checkProperties(src);
}

}  // namespace
}  // namespace kelvane::printer::testing
