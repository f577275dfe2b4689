// Compile: the semantic checks, then the rewrite of selector chains into
// import accesses, and the interning of every name.

#include <map>
#include <mutex>
#include <vector>

#include "base/text.h"
#include "lang/ast/arena.h"
#include "lang/object/objects.h"
#include "runtime/eval/internal/numbers.h"
#include "lang/ast/rewrite.h"
#include "lang/object/symbol.h"
#include "runtime/eval/eval.h"
#include "runtime/eval/import_expr.h"

namespace kelvane::eval {

namespace {

// program is a Compiled that also owns the nodes Compile made.
struct program {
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

// importAccess is the rewrite callback: it turns a selector chain rooted at
// an identifier, or a call of one, into an ImportExpr.
ast::Node* importAccess(ast::Arena& arena, ast::Node* n);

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

ast::Node* importAccess(ast::Arena& arena, ast::Node* n) {
  if (auto* sel = ast::As<ast::SelectorExpr>(n)) {
    std::vector<std::string_view> keys;
    const ast::Expr* cur = sel;
    while (const auto* s = ast::As<ast::SelectorExpr>(cur)) {
      keys.push_back(s->Sel->Name);
      cur = s->X;
    }
    const auto* root = ast::As<ast::Ident>(cur);
    if (root == nullptr) return n;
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
  if (auto* call = ast::As<ast::CallExpr>(n)) {
    ast::Node* fun = importAccess(arena, call->Fun);
    if (fun->kind != ast::NodeKind::kExtension) return n;
    auto* ie = static_cast<ImportExpr*>(static_cast<ast::Extension*>(fun));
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

namespace {

// rewritten remembers the trees Compile has rewritten in place, with the
// arena of the nodes it put into them: a tree compiled again (the same
// policy or module in a new engine, as the test command does for every
// case) is not rewritten twice, and its nodes stay valid while the tree
// lives, whichever Compiled is released first. Entries of trees that are
// gone are dropped on the next Compile.
struct rewrittenTree {
  std::weak_ptr<ast::File> file;
  std::shared_ptr<program> arena;
};
std::mutex rewrittenMu;
std::map<const ast::File*, rewrittenTree>& rewritten() {
  static auto* m = new std::map<const ast::File*, rewrittenTree>();
  return *m;
}

}  // namespace

Result<std::shared_ptr<const Compiled>> Compile(const CompileOpts& opts) {
  std::lock_guard lock(rewrittenMu);
  auto& trees = rewritten();
  for (auto it = trees.begin(); it != trees.end();) {
    it = it->second.file.expired() ? trees.erase(it) : std::next(it);
  }
  if (Error err = semantic::Check({opts.File.get(), opts.FileSet, opts.SkipCheckers})) return err;
  if (auto it = trees.find(opts.File.get()); it != trees.end()) {
    auto c = std::shared_ptr<Compiled>(new Compiled());
    c->file_ = opts.File;
    c->keep_ = it->second.arena;
    c->fileSet_ = opts.FileSet;
    return std::shared_ptr<const Compiled>(std::move(c));
  }
  auto arena = std::make_shared<program>();
  trees[opts.File.get()] = {opts.File, arena};
  ast::Rewrite(opts.File.get(), [&](ast::Node* n) -> ast::Node* {
    if (auto* id = ast::As<ast::Ident>(n)) {
      id->Sym = static_cast<uint32_t>(object::Intern(id->Name));
      return n;
    }
    if (ast::Is<ast::ImportSpec>(n)) return ast::RewriteSkip(arena->arena, n);  // paths stay literals
    if (auto* lit = ast::As<ast::BasicLit>(n)) return constant(arena->arena, lit);
    return importAccess(arena->arena, n);
  });
  auto c = std::shared_ptr<Compiled>(new Compiled());
  c->file_ = opts.File;
  c->keep_ = arena;
  c->fileSet_ = opts.FileSet;
  return std::shared_ptr<const Compiled>(std::move(c));
}

}  // namespace kelvane::eval
