#ifndef KELVANE_IMPORTS_DOC_PARSE_H_
#define KELVANE_IMPORTS_DOC_PARSE_H_

#include "base/error.h"
#include "imports/doc/doc.h"
#include "lang/ast/ast.h"
#include "lang/token/fileset.h"

namespace kelvane::doc {

// Parse reads the syntax tree of a doc file. The file imports exactly the
// import it documents; each statement documents a value (a.b.c), a
// function (a.b(x, y)), the configuration (config) or names a type
// (T = a.b); the comment group ending on the line above a statement is its
// documentation. The first error ends reading; its text is
// "At <position>: <message>".
Result<Import> Parse(const ast::File& file, const token::FileSet& fset);

}  // namespace kelvane::doc

#endif  // KELVANE_IMPORTS_DOC_PARSE_H_
