#ifndef KELVANE_LANG_SEMANTIC_SEMANTIC_H_
#define KELVANE_LANG_SEMANTIC_SEMANTIC_H_

// The static checks a parsed policy must pass before it is evaluated: a
// main rule, usable import paths, imports used only through selectors and
// never assigned, break and continue only inside for loops.

#include <span>

#include "base/error.h"
#include "lang/ast/ast.h"
#include "lang/semantic/check_error.h"
#include "lang/token/fileset.h"

namespace kelvane::semantic {

// A Checker inspects a file and returns its findings as an ErrorList of
// CheckError values, or a null Error.
using Checker = Error (*)(const ast::File&, const token::FileSet&);

Error CheckMain(const ast::File&, const token::FileSet&);
Error CheckImportSpec(const ast::File&, const token::FileSet&);
Error CheckImportSelector(const ast::File&, const token::FileSet&);
Error CheckImportAssignment(const ast::File&, const token::FileSet&);
Error CheckBreak(const ast::File&, const token::FileSet&);

struct CheckOpts {
  const ast::File* File = nullptr;
  const token::FileSet* FileSet = nullptr;
  std::span<const Checker> SkipCheckers;  // default checks to leave out
};

// Check runs the default checks in order (main, import paths, selectors,
// assignments, loops) and returns all findings as one flat ErrorList, or
// a null Error.
Error Check(const CheckOpts& opts);

}  // namespace kelvane::semantic

#endif  // KELVANE_LANG_SEMANTIC_SEMANTIC_H_
