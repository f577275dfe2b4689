#ifndef KELVANE_RUNTIME_EVAL_INTERNAL_EXPLAIN_H_
#define KELVANE_RUNTIME_EVAL_INTERNAL_EXPLAIN_H_

// Turning a recorder's nodes into an explanation, while the values they
// hold are still alive.

#include <string_view>

#include "lang/token/fileset.h"
#include "runtime/eval/internal/recorder.h"
#include "runtime/explain/explain.h"

namespace kelvane::eval::internal {

// BuildExplanation makes the explanation of a finished recording; error is
// the message of the runtime error that ended the evaluation, if any.
explain::Explanation BuildExplanation(const Recorder& rec, const token::FileSet& fset, std::string_view error);

}  // namespace kelvane::eval::internal

#endif  // KELVANE_RUNTIME_EVAL_INTERNAL_EXPLAIN_H_
