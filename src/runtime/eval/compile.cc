// Compile: the semantic checks, then the rewrite of selector chains into
// import accesses, the interning and numbering of every name, and the
// guess of where each use finds its binding.

#include <memory>
#include <vector>

#include <re2/re2.h>

#include "absl/container/flat_hash_set.h"
#include "base/text.h"
#include "lang/ast/arena.h"
#include "lang/ast/clone.h"
#include "lang/object/objects.h"
#include "runtime/eval/internal/guess.h"
#include "runtime/eval/internal/numbers.h"
#include "runtime/eval/internal/pattern.h"
#include "runtime/eval/internal/program_id.h"
#include "lang/ast/rewrite.h"
#include "lang/object/symbol.h"
#include "runtime/eval/eval.h"
#include "runtime/eval/import_expr.h"

namespace kelvane::eval {

namespace {

// Program owns the nodes of a compiled tree: the copy and what replaced
// its parts, and the patterns of its literals; id numbers it, and names
// counts the uses of names in it.
struct Program {
  ast::Arena arena;
  std::vector<std::unique_ptr<re2::RE2>> patterns;
  internal::ProgramId id;
  uint32_t names = 0;

  // name interns an identifier and numbers its use.
  void name(ast::Ident* id);
};

void Program::name(ast::Ident* ident) {
  ident->Sym = static_cast<uint32_t>(object::Intern(ident->Name));
  ident->Prog = id.value();
  ident->Ref = names++;
}

// names interns every identifier below n.
void names(Program& prog, ast::Node* n) {
  ast::Rewrite(n, [&prog](ast::Node* node) -> ast::Node* {
    if (auto* id = ast::As<ast::Ident>(node)) prog.name(id);
    return node;
  });
}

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
ImportExpr* chainAccess(Program& prog, ast::SelectorExpr* sel) {
  ast::Arena& arena = prog.arena;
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
  names(prog, sel);  // the original is not visited by the rewrite
  return ie;
}

// Rewriter holds what the compile rewrite keeps from node to node.
struct Rewriter {
  Program& prog;
  ast::Arena& arena;
  // plain holds the inner links of selector and call chains found to be
  // no import access: the walk leaves them as they are when it reaches
  // them, so that a long chain is examined once, not once per link.
  absl::flat_hash_set<const ast::Node*> plain;
  // patterns holds the string literals that are the right operand of a
  // matches, found at the operator, before the walk reaches them.
  absl::flat_hash_set<const ast::Node*> patterns;

  ast::Node* visit(ast::Node* n);
  ast::Node* literal(ast::BasicLit* lit);
  ast::Node* importAccess(ast::Node* n);
};

// visit is the rewrite callback: names are interned, literals read, and
// selector chains rooted at an identifier (and calls of them) become
// import accesses. It never walks a subtree itself, so that the depth of
// the tree costs no native stack.
ast::Node* Rewriter::visit(ast::Node* n) {
  if (auto* id = ast::As<ast::Ident>(n)) {
    prog.name(id);
    return n;
  }
  if (ast::Is<ast::ImportSpec>(n)) return ast::RewriteSkip(arena, n);  // paths stay literals
  if (auto* lit = ast::As<ast::BasicLit>(n)) return literal(lit);
  if (auto* b = ast::As<ast::BinaryExpr>(n); b != nullptr && b->Op == token::Token::MATCHES) {
    if (const auto* lit = ast::As<ast::BasicLit>(b->Y); lit != nullptr && lit->Kind == token::Token::STRING) {
      patterns.insert(lit);
    }
  }
  return importAccess(n);
}

ast::Node* Rewriter::literal(ast::BasicLit* lit) {
  ast::Node* n = constant(arena, lit);
  if (n != lit && patterns.contains(lit)) {
    auto* c = static_cast<ConstExpr*>(n);
    prog.patterns.push_back(internal::NewPattern(c->Value.As<object::StringObj>().value));
    c->Pattern = prog.patterns.back().get();
  }
  return n;
}

ast::Node* Rewriter::importAccess(ast::Node* n) {
  if (plain.contains(n)) return n;
  if (auto* sel = ast::As<ast::SelectorExpr>(n)) {
    if (ImportExpr* ie = chainAccess(prog, sel)) return ie;
    for (auto* s = ast::As<ast::SelectorExpr>(sel->X); s != nullptr;
         s = ast::As<ast::SelectorExpr>(s->X)) {
      plain.insert(s);
    }
    return n;
  }
  if (auto* call = ast::As<ast::CallExpr>(n)) {
    // A call of a call of ... an import access is one access with the
    // outermost call's arguments.
    ast::CallExpr* inner = call;
    while (auto* c = ast::As<ast::CallExpr>(inner->Fun)) inner = c;
    auto* sel = ast::As<ast::SelectorExpr>(inner->Fun);
    ImportExpr* ie = sel != nullptr ? chainAccess(prog, sel) : nullptr;
    if (ie == nullptr) {
      for (auto* c = ast::As<ast::CallExpr>(call->Fun); c != nullptr;
           c = ast::As<ast::CallExpr>(c->Fun)) {
        plain.insert(c);
      }
      return n;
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
  for (ast::Expr*& a : Args) a = static_cast<ast::Expr*>(f(a));
}

Result<std::shared_ptr<const Compiled>> Compile(const CompileOpts& opts) {
  if (Error err = semantic::Check({opts.File.get(), opts.FileSet, opts.SkipCheckers})) return err;
  // The program rewrites a copy of the tree in its own arena: the caller's
  // tree stays as it is, and any number of threads may compile it at once.
  auto prog = std::make_shared<Program>();
  auto* copy = static_cast<ast::File*>(ast::Clone(prog->arena, opts.File.get()));
  Rewriter r{*prog, prog->arena, {}, {}};
  ast::Rewrite(copy, [&r](ast::Node* n) { return r.visit(n); });
  internal::GuessBindings(copy);
  auto c = std::shared_ptr<Compiled>(new Compiled());
  c->file_ = std::shared_ptr<ast::File>(opts.File, copy);  // the copy's texts are the original's
  c->programId_ = prog->id.value();
  c->names_ = prog->names;
  c->keep_ = prog;
  c->fileSet_ = opts.FileSet;
  return std::shared_ptr<const Compiled>(std::move(c));
}

}  // namespace kelvane::eval
