#ifndef KELVANE_LANG_PRINTER_PRINTER_H_
#define KELVANE_LANG_PRINTER_PRINTER_H_

// The canonical printer: turns a syntax tree back into source text in the
// one layout that fmt writes and that traces use for expressions.

#include <string>

#include "base/error.h"
#include "lang/ast/ast.h"
#include "lang/token/fileset.h"

namespace kelvane::printer {

// Fprint appends the canonical text of node to out. A File is printed
// with its comments, which are put back where they stood; an expression or
// a statement is printed alone, without comments. The text never ends in a
// newline. Any other node is the error "kelvane/lang/printer: unsupported
// node type %T". The tree must come from a parse without errors (bad nodes
// are reported as errors, never printed); fset must hold its file.
//
// Fprint only reads the tree and fset, so concurrent calls are safe.
Error Fprint(std::string& out, const token::FileSet& fset, const ast::Node* node);

}  // namespace kelvane::printer

#endif  // KELVANE_LANG_PRINTER_PRINTER_H_
