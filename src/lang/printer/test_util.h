#ifndef KELVANE_LANG_PRINTER_TEST_UTIL_H_
#define KELVANE_LANG_PRINTER_TEST_UTIL_H_

// Helpers of the printer's tests.

#include <span>
#include <string>
#include <string_view>

#include "base/error.h"
#include "lang/ast/dump.h"
#include "lang/ast/rewrite.h"
#include "lang/parser/parser.h"
#include "lang/printer/printer.h"

namespace kelvane::printer::testing {

// Format parses src and prints it; a syntax or printer error is returned.
inline Result<std::string> Format(std::string_view src) {
  token::FileSet fset;
  parser::FileResult r = parser::ParseFile(fset, "in.kelvane", src);
  if (r.err) return r.err;
  std::string out;
  if (Error err = Fprint(out, fset, r.file.get())) return err;
  return out;
}

// dropEmpty removes empty statements from a statement list in place.
inline std::span<ast::Stmt*> dropEmpty(std::span<ast::Stmt*> list) {
  size_t n = 0;
  for (ast::Stmt* s : list) {
    if (!ast::Is<ast::EmptyStmt>(s)) list[n++] = s;
  }
  return list.first(n);
}

// Shape is the tree of src without positions, comments and empty
// statements (which print as nothing), or the syntax error.
inline std::string Shape(std::string_view src) {
  token::FileSet fset;
  parser::FileResult r = parser::ParseFile(fset, "in.kelvane", src);
  if (r.err) return "error: " + r.err.Message();
  ast::Rewrite(r.file.get(), [](ast::Node* n) -> ast::Node* {
    if (auto* f = ast::As<ast::File>(n)) f->Stmts = dropEmpty(f->Stmts);
    if (auto* b = ast::As<ast::BlockStmt>(n)) b->List = dropEmpty(b->List);
    return n;
  });
  return ast::Dump(r.file.get());
}

}  // namespace kelvane::printer::testing

#endif  // KELVANE_LANG_PRINTER_TEST_UTIL_H_
