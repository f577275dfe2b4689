#ifndef KELVANE_LANG_PARSER_PARSER_H_
#define KELVANE_LANG_PARSER_PARSER_H_

// ParseFile turns one policy source file into a syntax tree. It never
// stops at the first syntax error: it returns a best-effort tree together
// with the errors, sorted by position (a scanner::ErrorList).

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "lang/ast/ast.h"
#include "lang/token/fileset.h"

namespace kelvane::parser {

using Mode = unsigned;
inline constexpr Mode TraceMode = 1;        // print a trace of the parse to standard output
inline constexpr Mode ReportAllErrors = 4;  // no per-line suppression, no limit

// kMaxNesting bounds the nesting of expressions and blocks; deeper input,
// or input nested deeper than the calling thread's stack holds, is a
// syntax error rather than a stack overflow.
inline constexpr int kMaxNesting = 1000;

// kMaxTreeDepth bounds the depth of the syntax tree, which long chains of
// operators, selectors, indexes and calls make deep without any nesting.
inline constexpr int kMaxTreeDepth = 50000;

struct FileResult {
  // The tree; it owns its arena and so keeps every node alive. Absent only
  // when the source could not be read.
  std::shared_ptr<ast::File> file;
  Error err;  // the sorted scanner::ErrorList, a read error, or null
};

// ParseFile parses src, or the file named filename when src is absent,
// into a new file of fset named filename.
FileResult ParseFile(token::FileSet& fset, const std::string& filename,
                     std::optional<std::string_view> src, Mode mode = 0);

struct ExprResult {
  std::shared_ptr<ast::Expr> expr;  // absent on any error
  Error err;
};

// ParseExprFrom parses a single expression, optionally followed by one
// newline.
ExprResult ParseExprFrom(token::FileSet& fset, const std::string& filename,
                         std::optional<std::string_view> src, Mode mode = 0);
ExprResult ParseExpr(std::string_view text);

}  // namespace kelvane::parser

#endif  // KELVANE_LANG_PARSER_PARSER_H_
