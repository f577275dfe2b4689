#include "lang/ast/ast.h"

#include <gtest/gtest.h>

#include "lang/ast/dump.h"
#include "lang/ast/rewrite.h"
#include "lang/parser/parser.h"

namespace kelvane::ast {
namespace {

// Keeps the file set beside the tree parsed into it, since col resolves the tree's positions
// through this same fs.
struct Parsed {
  token::FileSet fs;
  std::shared_ptr<File> file;
};

std::unique_ptr<Parsed> parse(std::string_view src) {
  auto p = std::make_unique<Parsed>();
  auto r = parser::ParseFile(p->fs, "p.kelvane", src);
  // A parse error marks the test as failed but does not stop it.
  EXPECT_FALSE(r.err) << r.err.Message();
  p->file = r.file;
  return p;
}

// col is the column of p.
int col(const Parsed& p, token::Pos pos) { return p.fs.PositionOf(pos).Column; }

TEST(Ast, Ends) {
  auto p = parse(
      "r = rule { x }\n"         // 1
      "m = {1: 2}\n"             // 2
      ";\n"                      // 3
      "for a as b { continue }\n"  // 4
      "for a as b { break }\n"   // 5
      "if a { } else if b { } else { }\n");
  auto stmts = p->file->Stmts;
  auto* rule = As<RuleLit>(As<AssignStmt>(stmts[0])->Rhs);
  EXPECT_EQ(col(*p, rule->End()), 14);  // the brace itself
  // Unlike the rule's, a map's end lies one past its brace: the } is in column 10.
  auto* map = As<MapLit>(As<AssignStmt>(stmts[1])->Rhs);
  EXPECT_EQ(col(*p, map->End()), 11);
  auto* written = As<EmptyStmt>(stmts[2]);
  EXPECT_EQ(written->End(), written->Pos() + 1);
  auto* cont = As<BranchStmt>(As<ForStmt>(stmts[3])->Body->List[0]);
  EXPECT_EQ(cont->End() - cont->Pos(), 8);
  auto* brk = As<BranchStmt>(As<ForStmt>(stmts[4])->Body->List[0]);
  EXPECT_EQ(brk->End() - brk->Pos(), 5);
  // The extent covers the whole chain: the } of the final else is in column 31.
  auto* ifs = As<IfStmt>(stmts[5]);
  EXPECT_EQ(col(*p, ifs->End()), 32);
}

TEST(Ast, FilePos) {
  auto p = parse("import \"time\" as t\nx = 1\n");
  EXPECT_EQ(col(*p, p->file->Pos()), 18);  // the "as" name
  auto q = parse("\n  import \"time\"\n");
  EXPECT_EQ(col(*q, q->file->Pos()), 3);  // the import keyword
  auto e = parse("");
  EXPECT_EQ(e->file->Pos(), token::NoPos);
  EXPECT_EQ(e->file->End(), token::NoPos);
}

TEST(Ast, CommentText) {
  struct Case {
    std::string_view src, text;
  } cases[] = {
      {"# one\n#   two\nx = 1", "one\n  two"},
      {"/* a */\nx = 1", " a"},
      {"// a  \n//\n//\n// b\nx = 1", "a\n\nb"},
      {"#\n#\n# a\n#\nx = 1", "a\n"},
      {"/*\n  a\n\n\n  b\n*/\nx = 1", "  a\n\n  b\n"},
      {"#\nx = 1", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.src);
    auto p = parse(c.src);
    // An ASSERT, because the next check indexes element 0.
    ASSERT_FALSE(p->file->Comments.empty());
    EXPECT_EQ(p->file->Comments[0]->Text(), c.text);
  }
  EXPECT_EQ(TextOf(nullptr), "");
}

TEST(Ast, RewriteVisitsInOrderAndReplaces) {
  auto p = parse("# c\nx = f(a, b) + [c]\nfor l as v { y = v }\n");
  std::string seen;
  Rewrite(p->file.get(), [&](Node* n) -> Node* {
    if (auto* id = As<Ident>(n)) seen += std::string(id->Name) + " ";
    if (Is<Comment>(n)) seen += "# ";
    return n;
  });
  // The comment comes last because ForEachChild passes a File's Comments after its Stmts.
  EXPECT_EQ(seen, "x f a b c l v y v # ");

  Arena arena;
  seen.clear();
  Rewrite(p->file.get(), [&](Node* n) -> Node* {
    if (Is<ForStmt>(n)) return RewriteSkip(arena, n);
    if (auto* id = As<Ident>(n)) {
      seen += std::string(id->Name) + " ";
      if (id->Name == "a") {
        auto* lit = arena.New<BasicLit>();
        lit->Kind = Token::INT;
        lit->Value = "1";
        return lit;
      }
    }
    return n;
  });
  // The a is still listed, as its name is recorded before the literal replaces it; l, v and y are
  // missing because the loop was skipped.
  EXPECT_EQ(seen, "x f a b c ");
  EXPECT_EQ(Dump(p->file->Stmts[0]), "x = (call(f, 1, b) + [c])");
}

// Pair is a node of a later stage with two children.
struct Pair final : Extension {
  Pair(Expr* a, Expr* b) : Extension(1), kids{a, b} {}
  token::Pos ExtPos() const override { return token::NoPos; }
  token::Pos ExtEnd() const override { return token::NoPos; }
  const Node* PrintNode() const override { return nullptr; }
  void RewriteChildren(const RewriteFunc& f) override {
    for (Expr*& k : kids) k = static_cast<Expr*>(f(k));
  }
  Expr* kids[2];
};

TEST(Ast, RewriteHandsAnExtensionItsChildrenFirst) {
  auto p = parse("x = [a, b]\ny = -c\n");
  auto* list = As<ListLit>(As<AssignStmt>(p->file->Stmts[0])->Rhs);
  auto* neg = As<UnaryExpr>(As<AssignStmt>(p->file->Stmts[1])->Rhs);
  Pair pair(list, neg);
  std::string seen;
  Rewrite(&pair, [&](Node* n) -> Node* {
    if (auto* id = As<Ident>(n)) seen += std::string(id->Name) + " ";
    if (Is<ListLit>(n)) seen += "[ ";
    if (auto* u = As<UnaryExpr>(n)) {
      seen += "- ";
      return u->X;  // kept in the extension's slot, and entered
    }
    return n;
  });
  EXPECT_EQ(seen, "[ - a b ");
  EXPECT_EQ(pair.kids[0], list);
  EXPECT_EQ(pair.kids[1], neg->X);
}

}  // namespace
}  // namespace kelvane::ast
