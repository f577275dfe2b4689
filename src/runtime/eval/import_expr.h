#ifndef KELVANE_RUNTIME_EVAL_IMPORT_EXPR_H_
#define KELVANE_RUNTIME_EVAL_IMPORT_EXPR_H_

// ImportExpr is the import-access node that Compile puts in place of every
// selector chain rooted at an identifier: a.b.c, or a call a.b(x). The
// evaluator decides whether it reads an import or, when the root name is
// bound, evaluates the original expression.

#include <span>
#include <string_view>

#include "lang/ast/ast.h"
#include "lang/ast/rewrite.h"
#include "lang/object/value.h"

namespace re2 {
class RE2;
}

namespace kelvane::eval {

// The extension kinds of the evaluator.
enum : int { kImportExpr = 1, kConstExpr = 2 };

struct ImportExpr final : ast::Extension {
  ImportExpr() : ast::Extension(kImportExpr) {}
  const ast::Expr* Original = nullptr;  // not visited by Rewrite
  token::Pos StartPos = token::NoPos;   // the root identifier
  token::Pos EndPos = token::NoPos;     // after the last name, or after ")"
  const ast::Ident* Root = nullptr;     // its name is the import's name
  std::span<std::string_view> Keys;     // the selected names, in source order
  bool HasArgs = false;                 // a call with at least one argument
  std::span<ast::Expr*> Args;

  std::string_view Import() const { return Root->Name; }

  token::Pos ExtPos() const override { return StartPos; }
  token::Pos ExtEnd() const override { return EndPos; }
  const ast::Node* PrintNode() const override { return Original; }
  void RewriteChildren(const ast::RewriteFunc& f) override;
};

// ConstExpr stands for a number or string literal whose value Compile read
// once; the value's cells live with the compiled program. The string that
// is the pattern of a matches has Pattern, compiled once by Compile and
// owned by the program too (valid or not, as matches would compile it).
struct ConstExpr final : ast::Extension {
  ConstExpr(const ast::BasicLit* lit, object::Value v)
      : ast::Extension(kConstExpr), Lit(lit), Value(v) {}
  const ast::BasicLit* Lit;
  object::Value Value;
  const re2::RE2* Pattern = nullptr;

  token::Pos ExtPos() const override { return Lit->Pos(); }
  token::Pos ExtEnd() const override { return Lit->End(); }
  const ast::Node* PrintNode() const override { return Lit; }
  void RewriteChildren(const ast::RewriteFunc&) override {}
};

}  // namespace kelvane::eval

#endif  // KELVANE_RUNTIME_EVAL_IMPORT_EXPR_H_
