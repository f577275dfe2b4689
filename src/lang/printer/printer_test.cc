// The entry point: what Fprint accepts and refuses.

#include "lang/printer/printer.h"

#include <gtest/gtest.h>

#include "lang/ast/rewrite.h"
#include "lang/parser/parser.h"

namespace kelvane::printer {
namespace {

// StandIn is a node of a later stage that prints as another expression.
struct StandIn final : ast::Extension {
  explicit StandIn(const ast::Node* n) : ast::Extension(99), node(n) {}
  token::Pos ExtPos() const override { return node != nullptr ? node->Pos() : token::NoPos; }
  token::Pos ExtEnd() const override { return node != nullptr ? node->End() : token::NoPos; }
  // expr0 prints the node returned here in place of the extension, provided its kind is an
  // expression or another extension. For null, for the extension itself or for any other kind it
  // fails instead.
  const ast::Node* PrintNode() const override { return node; }
  void RewriteChildren(const ast::RewriteFunc&) override {}
  // Not owned: the tree given to the constructor must outlive this object.
  const ast::Node* node;
};

TEST(Fprint, Nodes) {
  token::FileSet fset;
  parser::ExprResult x = parser::ParseExprFrom(fset, "", "rule {\n a and\n b }\n");
  ASSERT_FALSE(x.err) << x.err.Message();
  parser::FileResult f = parser::ParseFile(fset, "f.kelvane", "x = 1 # c\nif y {\n}\n");
  ASSERT_FALSE(f.err) << f.err.Message();
  // The parser reports an error here but still hands back a tree; its BadExpr is what takes the
  // case "bad expression" into the default branch of expr0.
  parser::FileResult bad = parser::ParseFile(fset, "bad.kelvane", "x = )\n");
  ASSERT_TRUE(bad.err);
  StandIn stand(x.expr.get()), unprintable(f.file.get());

  struct Case {
    const char* name;
    const ast::Node* node;
    std::string want;  // the text, or the error
  } cases[] = {
      // an expression alone: no comments, no final newline
      {"expr", x.expr.get(), "rule {\n\ta and\n\tb\n}"},
      {"stmt", f.file->Stmts[1], "if y {\n}"},
      {"file", f.file.get(), "x = 1 # c\nif y {\n}"},
      {"extension", &stand, "rule {\n\ta and\n\tb\n}"},
      {"comment group", f.file->Comments[0],
       "error: kelvane/lang/printer: unsupported node type CommentGroup"},
      {"nil", nullptr, "error: kelvane/lang/printer: unsupported node type nil"},
      {"bad expression", bad.file.get(), "error: unsupported expr type: BadExpr"},
      {"extension of a file", &unprintable, "error: unsupported expr type: File"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out = "kept:";
    Error err = Fprint(out, fset, c.node);
    // Fprint appends, so the printed text starts after the five characters of "kept:". On an error
    // only the message is compared, and the prefix "error: " tells it apart from printed text.
    EXPECT_EQ(err ? "error: " + err.Message() : out.substr(5), c.want);
  }
}

}  // namespace
}  // namespace kelvane::printer
