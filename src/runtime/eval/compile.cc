// Compile: the semantic checks, then the rewrite of selector chains into
// import accesses, and the interning of every name.

#include <memory>
#include <vector>

#include "base/text.h"
#include "lang/ast/arena.h"
#include "lang/ast/clone.h"
#include "lang/object/objects.h"
#include "runtime/eval/internal/numbers.h"
#include "lang/ast/rewrite.h"
#include "lang/object/symbol.h"
#include "runtime/eval/eval.h"
#include "runtime/eval/import_expr.h"

namespace kelvane::eval {

namespace {

// Program owns the nodes of a compiled tree: the copy and what replaced
// its parts.
struct Program {
  ast::Arena arena;
};

void intern(ast::Node* n) {
  ast::Rewrite(n, [](ast::Node* node) -> ast::Node* {
    if (auto* id = ast::As<ast::Ident>(node)) {
      id->Sym = static_cast<uint32_t>(object::Intern(id->Name));
    }
    return node;
  });
}

// importAccess is the rewrite callback for selectors and calls: it turns a
// selector chain rooted at an identifier, or a call of one, into an
// ImportExpr. visit is the whole rewrite, for the parts of a chain that
// stay.
ast::Node* importAccess(ast::Arena& arena, ast::Node* n, const ast::RewriteFunc& visit);

// constant reads a number or string literal once; a literal that does not
// read stays as it is and fails when evaluated.
ast::Node* constant(ast::Arena& arena, ast::BasicLit* lit) {
  object::Value v;
  switch (lit->Kind) {
    case token::Token::INT: {
      Result<int64_t> i = internal::ParseInt(lit->Value);
      if (!i.ok()) return lit;
      v = object::Value::Int(*i);
      break;
    }
    case token::Token::FLOAT: {
      Result<double> f = internal::ParseFloat(lit->Value);
      if (!f.ok()) return lit;
      v = object::Value::Float(*f);
      break;
    }
    case token::Token::STRING: {
      std::optional<std::string> str = text::Unquote(lit->Value);
      if (!str) return lit;
      v = object::Value::Ref(arena.New<object::StringObj>(arena.Copy(*str)));
      break;
    }
    default:
      return lit;
  }
  return arena.New<ConstExpr>(lit, v);
}

// chainAccess is the ImportExpr for a selector chain rooted at an
// identifier, or nullptr for a chain with another root.
ImportExpr* chainAccess(ast::Arena& arena, ast::SelectorExpr* sel) {
  std::vector<std::string_view> keys;
  const ast::Expr* cur = sel;
  while (const auto* s = ast::As<ast::SelectorExpr>(cur)) {
    keys.push_back(s->Sel->Name);
    cur = s->X;
  }
  const auto* root = ast::As<ast::Ident>(cur);
  if (root == nullptr) return nullptr;
  auto* ie = arena.New<ImportExpr>();
  ie->Original = sel;
  ie->StartPos = sel->Pos();
  ie->EndPos = sel->Sel->End();
  ie->Root = root;
  std::span<std::string_view> k = arena.Uninit<std::string_view>(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) k[i] = keys[keys.size() - 1 - i];
  ie->Keys = k;
  intern(sel);  // the original is not visited by the rewrite
  return ie;
}

ast::Node* importAccess(ast::Arena& arena, ast::Node* n, const ast::RewriteFunc& visit) {
  if (auto* sel = ast::As<ast::SelectorExpr>(n)) {
    if (ImportExpr* ie = chainAccess(arena, sel)) return ie;
    // No part of this chain is an import access: its names are interned
    // and its root rewritten here, once, so that a long chain costs time
    // in proportion to its length.
    ast::SelectorExpr* last = sel;
    for (ast::SelectorExpr* s = sel; s != nullptr; s = ast::As<ast::SelectorExpr>(s->X)) {
      s->Sel->Sym = static_cast<uint32_t>(object::Intern(s->Sel->Name));
      last = s;
    }
    last->X = static_cast<ast::Expr*>(ast::Rewrite(last->X, visit));
    return ast::RewriteSkip(arena, n);
  }
  if (auto* call = ast::As<ast::CallExpr>(n)) {
    // A call of a call of ... an import access is one access with the
    // outermost call's arguments.
    ast::CallExpr* inner = call;
    while (auto* c = ast::As<ast::CallExpr>(inner->Fun)) inner = c;
    auto* sel = ast::As<ast::SelectorExpr>(inner->Fun);
    ImportExpr* ie = sel != nullptr ? chainAccess(arena, sel) : nullptr;
    if (ie == nullptr) {
      // As for selectors: the chain's arguments and root, each once.
      for (ast::CallExpr* c = call; c != nullptr; c = ast::As<ast::CallExpr>(c->Fun)) {
        for (ast::Expr*& a : c->Args) a = static_cast<ast::Expr*>(ast::Rewrite(a, visit));
        if (c == inner) c->Fun = static_cast<ast::Expr*>(ast::Rewrite(c->Fun, visit));
      }
      return ast::RewriteSkip(arena, n);
    }
    ie->EndPos = call->Rparen + 1;
    ie->HasArgs = !call->Args.empty();
    ie->Args = call->Args;
    ie->Original = call;
    return ie;
  }
  return n;
}

}  // namespace

void ImportExpr::RewriteChildren(const ast::RewriteFunc& f) {
  for (ast::Expr*& a : Args) {
    ast::Node* r = ast::Rewrite(a, f);
    a = static_cast<ast::Expr*>(r);
  }
}

Result<std::shared_ptr<const Compiled>> Compile(const CompileOpts& opts) {
  if (Error err = semantic::Check({opts.File.get(), opts.FileSet, opts.SkipCheckers})) return err;
  // The program rewrites a copy of the tree in its own arena: the caller's
  // tree stays as it is, and any number of threads may compile it at once.
  auto prog = std::make_shared<Program>();
  auto* copy = static_cast<ast::File*>(ast::Clone(prog->arena, opts.File.get()));
  ast::RewriteFunc visit = [&](ast::Node* n) -> ast::Node* {
    if (auto* id = ast::As<ast::Ident>(n)) {
      id->Sym = static_cast<uint32_t>(object::Intern(id->Name));
      return n;
    }
    if (ast::Is<ast::ImportSpec>(n)) return ast::RewriteSkip(prog->arena, n);  // paths stay literals
    if (auto* lit = ast::As<ast::BasicLit>(n)) return constant(prog->arena, lit);
    return importAccess(prog->arena, n, visit);
  };
  ast::Rewrite(copy, visit);
  auto c = std::shared_ptr<Compiled>(new Compiled());
  c->file_ = std::shared_ptr<ast::File>(opts.File, copy);  // the copy's texts are the original's
  c->keep_ = prog;
  c->fileSet_ = opts.FileSet;
  return std::shared_ptr<const Compiled>(std::move(c));
}

}  // namespace kelvane::eval
