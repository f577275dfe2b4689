/*
 * Runs the default checks over one parsed file and merges their findings; File and FileSet must
 * both be set.
 */
#include "lang/semantic/semantic.h"

#include <algorithm>

#include "base/error_list.h"

namespace kelvane::semantic {

Error Check(const CheckOpts& opts) {
  static constexpr Checker kDefaultChecks[] = {CheckMain, CheckImportSpec, CheckImportSelector,
                                               CheckImportAssignment, CheckBreak};
  ErrorList errs;
  for (Checker c : kDefaultChecks) {
    // Checkers are compared as function pointers, so a skip entry must be the very function listed
    // above.
    if (std::find(opts.SkipCheckers.begin(), opts.SkipCheckers.end(), c) !=
        opts.SkipCheckers.end()) {
      continue;
    }
    errs.Append(c(*opts.File, *opts.FileSet));
  }
  return errs.ToError();
}

}  // namespace kelvane::semantic
