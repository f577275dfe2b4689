// The five default checks.

#include "base/error_list.h"
#include "base/text.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "lang/ast/rewrite.h"
#include "lang/parser/parser.h"
#include "lang/semantic/internal.h"
#include "lang/semantic/semantic.h"

namespace kelvane::semantic {
namespace {

using internal::ImportNames;
using internal::Walk;

// An empty list becomes a null Error, which is how a check reports that it found nothing.
Error finding(ErrorList& errs) { return errs.ToError(); }

// The CheckError constructor expands pos through fs here, so pos must belong to that FileSet or be
// NoPos.
void add(ErrorList& errs, const CheckType& type, const token::FileSet& fs, token::Pos pos,
         std::string msg) {
  errs.Append(Error::Make<CheckError>(type, fs, pos, std::move(msg)));
}

// Takes the unquoted path and tests it rune by rune. "a b" fails at the space, while "a-b" passes
// here and is left to the identifier test in CheckImportSpec.
bool validImportPath(std::string_view path) {
  if (path.empty()) return false;
  static constexpr std::string_view kIllegal = "!\"#$%&'()*,:;<=>?[\\]^`{|}";
  while (!path.empty()) {
    utf8::Decoded d = utf8::DecodeRune(path);
    const char32_t r = d.rune;
    // The r < 0x80 test must come before the cast to char: U+0121 would otherwise be cut to 0x21,
    // which is "!", and be refused.
    if (!unicode::IsGraphic(r) || unicode::IsSpace(r) || r == utf8::kRuneError ||
        (r < 0x80 && kIllegal.find(static_cast<char>(r)) != std::string_view::npos)) {
      return false;
    }
    path.remove_prefix(d.width);
  }
  return true;
}

}  // namespace

// Only a top-level assignment to the plain name counts: "main += 1" satisfies the check, but
// "main.x = 1" does not, as its left side is no Ident.
Error CheckMain(const ast::File& f, const token::FileSet& fs) {
  for (const ast::Stmt* st : f.Stmts) {
    const auto* a = ast::As<ast::AssignStmt>(st);
    if (a == nullptr) continue;
    const auto* id = ast::As<ast::Ident>(a->Lhs);
    if (id != nullptr && id->Name == "main") return Error();
  }
  ErrorList errs;
  // A missing rule has no place in the source, so NoPos is passed and the message is printed
  // without a location.
  add(errs, kNoMain, fs, token::NoPos,
      "\"main\" rule was not found, every policy must have a \"main\" rule");
  return finding(errs);
}

Error CheckImportSpec(const ast::File& f, const token::FileSet& fs) {
  ErrorList errs;
  for (const ast::ImportSpec* imp : f.Imports) {
    const std::string_view lit = imp->Path->Value;
    const std::string path = text::Unquote(lit).value_or("");
    if (!validImportPath(path)) {
      add(errs, kImportBadPath, fs, imp->Path->ValuePos, "invalid import path " + text::Quote(lit));
      // A bad path gets this one finding and is not tested as an identifier as well.
      continue;
    }
    // With an "as" name the path need not be an identifier, so "a-b" as ab is accepted.
    if (imp->Name != nullptr) continue;
    // The parser decides what an identifier is: the path must parse as an expression that is a
    // single Ident. "foo/bar" and the keyword "rule" do not.
    parser::ExprResult e = parser::ParseExpr(path);
    if (e.err || !ast::Is<ast::Ident>(e.expr.get())) {
      add(errs, kImportIdentRequired, fs, imp->Path->ValuePos,
          "import path " + text::Quote(lit) +
              " cannot be used as an identifier; use the \"as\" clause to specify a local name "
              "for this import");
    }
  }
  return finding(errs);
}

Error CheckImportSelector(const ast::File& f, const token::FileSet& fs) {
  ErrorList errs;
  const ImportNames imports(f);
  for (const ast::Stmt* st : f.Stmts) {
    Walk(st, [&](const ast::Node* n) -> const ast::Node* {
      if (ast::Is<ast::SelectorExpr>(n)) return nullptr;
      if (const auto* id = ast::As<ast::Ident>(n); id != nullptr && imports.Matches(id->Name)) {
        add(errs, kImportSelectorRequired, fs, id->NamePos,
            "import " + text::Quote(id->Name) +
                " cannot be accessed without a selector expression");
      }
      return n;
    });
  }
  return finding(errs);
}

namespace {

// assignedImports reports the imports named on the left of an assignment:
// of an index, only the indexed expression counts.
void assignedImports(const ImportNames& imports, const token::FileSet& fs, const ast::Node* lhs,
                     ErrorList& errs) {
  Walk(lhs, [&](const ast::Node* n) -> const ast::Node* {
    if (const auto* ix = ast::As<ast::IndexExpr>(n)) return ix->X;
    if (const auto* id = ast::As<ast::Ident>(n); id != nullptr && imports.Matches(id->Name)) {
      add(errs, kImportAssignProhibited, fs, id->NamePos,
          "assignment to import " + text::Quote(id->Name) + " prohibited");
    }
    return n;
  });
}

}  // namespace

Error CheckImportAssignment(const ast::File& f, const token::FileSet& fs) {
  ErrorList errs;
  const ImportNames imports(f);
  for (const ast::Stmt* st : f.Stmts) {
    Walk(st, [&](const ast::Node* n) -> const ast::Node* {
      if (const auto* a = ast::As<ast::AssignStmt>(n)) {
        assignedImports(imports, fs, a->Lhs, errs);
        return nullptr;
      }
      return n;
    });
  }
  return finding(errs);
}

Error CheckBreak(const ast::File& f, const token::FileSet& fs) {
  ErrorList errs;
  Walk(&f, [&](const ast::Node* n) -> const ast::Node* {
    if (ast::Is<ast::ForStmt>(n)) return nullptr;
    if (const auto* b = ast::As<ast::BranchStmt>(n)) {
      add(errs, kBreak, fs, b->TokPos,
          "`" + token::String(b->Tok) + "` found outside of a for loop");
    }
    return n;
  });
  return finding(errs);
}

}  // namespace kelvane::semantic
