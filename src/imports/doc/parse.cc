/*
 * Turns the syntax tree of a doc file into an Import. It first checks the single import and
 * indexes comment groups by the line they end on, then walks the statements in order. Each
 * selector adds a field to the namespace its first name refers to, and an assignment opens a new
 * namespace for a type. At the end the namespaces are split into the import's root, its
 * configuration and its types. Because of the single pass, a type must be assigned before its
 * fields are documented.
 */
#include "imports/doc/parse.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "base/text.h"
#include "lang/ast/kind_name.h"

namespace kelvane::doc {
namespace {

// The reader's messages.
constexpr const char* kExactlyOneImport =
    "File should have exactly one import. The one import should be the import being "
    "documented.";
constexpr const char* kAliased = "import cannot be aliased for docs";
constexpr const char* kInvalidImportName = "invalid import name: ";
constexpr const char* kInvalidStatement = "invalid statement type for doc file: ";
constexpr const char* kInvalidExpression = "invalid expression type for doc file: ";
constexpr const char* kOnlyConfig = "only 'config' can be documented alone";
constexpr const char* kAssignToIdent = "assignment must be to an identifier";
constexpr const char* kTypeIsImport = "type name cannot be import name";
constexpr const char* kCallOnSelector = "function call must be on a selector expression";
constexpr const char* kArgIdent = "argument must be an identifier";
constexpr const char* kSelectorChain = "selectors only valid on other selectors, i.e. x.y.z";
constexpr const char* kUnknownType = "unknown type being documented: ";
constexpr const char* kInvalidSyntax = "invalid syntax";  // the unquoting error
constexpr const char* kConfig = "config";

// Serves one parse: parse() moves its results out of the members. The file and file set are held
// by reference and must outlive it.
class ParserState {
 public:
  ParserState(const ast::File& file, const token::FileSet& fset) : file_(file), fset_(fset) {}

  Result<Import> parse() {
    if (file_.Imports.size() != 1) return fail(token::NoPos, kExactlyOneImport);
    const ast::ImportSpec* spec = file_.Imports.front();
    if (spec->Name != nullptr) return fail(spec->Name->Pos(), kAliased);
    // The path is a quoted literal in the source; an unquoting failure is reported at the literal.
    std::optional<std::string> name = text::Unquote(spec->Path->Value);
    if (!name) return fail(spec->Path->Pos(), std::string(kInvalidImportName) + kInvalidSyntax);
    imp_.Name = *name;
    imp_.Doc = ast::TextOf(spec->Doc);
    // Both names must exist before the statements are read, since selector() rejects a base name
    // that isn't in the map.
    namespaces_[imp_.Name] = Namespace{};
    namespaces_[kConfig] = Namespace{};

    for (const ast::CommentGroup* g : file_.Comments) {
      docs_.emplace(fset_.PositionOf(g->End()).Line, g);  // the first group wins
    }
    for (const ast::Stmt* s : file_.Stmts) {
      if (Error err = stmt(s)) return err;
    }

    // The two built-in namespaces are taken out and erased first, so that whatever remains is a
    // type. If the import itself is called "config", both names share one entry; its fields then
    // go to the configuration and Root stays empty.
    Namespace configRoot = std::move(namespaces_[kConfig]);
    if (imp_.Name != kConfig) imp_.Root = std::move(namespaces_[imp_.Name]);
    namespaces_.erase(imp_.Name);
    namespaces_.erase(kConfig);
    imp_.Types = std::move(namespaces_);
    // A bare "config" without a comment leaves both parts empty, so Config stays absent and no
    // section is rendered.
    if (!configDoc_.empty() || !configRoot.Fields.empty()) {
      imp_.Config = ImportConfig{.Doc = configDoc_, .Root = std::move(configRoot), .Types = {}};
    }
    return std::move(imp_);
  }

 private:
  Error fail(token::Pos pos, const std::string& msg) const {
    return Error::New("At " + fset_.PositionOf(pos).String() + ": " + msg);
  }

  // docFor is the text of the comment group that ends on the line above n.
  std::string docFor(const ast::Node* n) const {
    auto it = docs_.find(fset_.PositionOf(n->Pos()).Line - 1);
    return it == docs_.end() ? std::string() : it->second->Text();
  }

  Error stmt(const ast::Stmt* s) {
    if (const auto* x = ast::As<ast::ExprStmt>(s)) {
      // Only an assignment needs the added field, to record its type.
      Field* unused = nullptr;
      return expr(x->X, docFor(s), unused);
    }
    const auto* a = ast::As<ast::AssignStmt>(s);
    if (a == nullptr) return fail(s->Pos(), kInvalidStatement + std::string(ast::KindName(s->kind)));
    const auto* id = ast::As<ast::Ident>(a->Lhs);
    if (id == nullptr) return fail(a->Lhs->Pos(), kAssignToIdent);
    const std::string typeName(id->Name);
    // Without this check the type's fields would land in the import's own namespace.
    if (typeName == imp_.Name) return fail(id->Pos(), kTypeIsImport);
    // Runs before the right side is read and keeps an existing entry, so assigning the same type
    // twice doesn't drop fields already collected.
    namespaces_.try_emplace(typeName);
    Field* made = nullptr;
    if (Error err = expr(a->Rhs, docFor(s), made)) return err;
    // made stays null for "T = config", which adds no field.
    if (made != nullptr) made->Type = typeName;
    return Error();
  }

  // expr documents what x names; made is the field it adds, if any.
  Error expr(const ast::Expr* x, std::string doc, Field*& made) {
    switch (x->kind) {
      case ast::NodeKind::kIdent:
        if (static_cast<const ast::Ident*>(x)->Name != kConfig) return fail(x->Pos(), kOnlyConfig);
        // A later bare "config" replaces the text of an earlier one, even with empty text.
        configDoc_ = std::move(doc);
        return Error();
      case ast::NodeKind::kSelectorExpr:
        return selector(static_cast<const ast::SelectorExpr*>(x), std::move(doc), made);
      case ast::NodeKind::kCallExpr: {
        const auto* call = static_cast<const ast::CallExpr*>(x);
        const auto* sel = ast::As<ast::SelectorExpr>(call->Fun);
        if (sel == nullptr) return fail(call->Pos(), kCallOnSelector);
        std::vector<std::string> args;
        // Arguments are checked before the field is added, so a bad argument is reported ahead of
        // an unknown base name.
        for (const ast::Expr* arg : call->Args) {
          const auto* id = ast::As<ast::Ident>(arg);
          if (id == nullptr) return fail(arg->Pos(), kArgIdent);
          args.emplace_back(id->Name);
        }
        if (Error err = selector(sel, std::move(doc), made)) return err;
        // selector() sets made whenever it succeeds. Args is set even when the list is empty,
        // which marks the field as a function.
        made->Args = std::move(args);
        return Error();
      }
      default:
        return fail(x->Pos(), kInvalidExpression + std::string(ast::KindName(x->kind)));
    }
  }

  // selector appends the field a.b.c to the namespace a.
  Error selector(const ast::SelectorExpr* sel, std::string doc, Field*& made) {
    std::vector<std::string> keys;
    const ast::Expr* x = sel;
    // The tree nests to the left, so a.b.c yields c, then b, and leaves a as the base; the
    // reversal below restores the order b, c.
    while (const auto* s = ast::As<ast::SelectorExpr>(x)) {
      keys.emplace_back(s->Sel->Name);
      x = s->X;
    }
    const auto* base = ast::As<ast::Ident>(x);
    if (base == nullptr) return fail(x->Pos(), kSelectorChain);
    auto it = namespaces_.find(std::string(base->Name));
    if (it == namespaces_.end()) return fail(base->Pos(), kUnknownType + std::string(base->Name));
    std::reverse(keys.begin(), keys.end());
    std::vector<Field>& fields = it->second.Fields;
    fields.push_back(Field{.Keys = std::move(keys), .Doc = std::move(doc), .Args = {}, .Type = {}});
    // The pointer is good only until the next field is added to this namespace; callers use it
    // before reading another statement.
    made = &fields.back();
    return Error();
  }

  const ast::File& file_;
  const token::FileSet& fset_;
  Import imp_;
  NamespaceMap namespaces_;  // the import's name, "config" and the types
  // The groups belong to the syntax tree; only pointers are kept here.
  std::unordered_map<int, const ast::CommentGroup*> docs_;  // by the line a group ends on
  std::string configDoc_;
};

}  // namespace

Result<Import> Parse(const ast::File& file, const token::FileSet& fset) {
  return ParserState(file, fset).parse();
}

}  // namespace kelvane::doc
