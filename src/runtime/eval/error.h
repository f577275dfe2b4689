#ifndef KELVANE_RUNTIME_EVAL_ERROR_H_
#define KELVANE_RUNTIME_EVAL_ERROR_H_

// The kinds of error an evaluation ends with. Callers tell them apart with
// Error::As<K>().

#include <new>
#include <string>
#include <vector>

#include "absl/time/time.h"
#include "base/error.h"
#include "lang/ast/ast.h"
#include "lang/token/fileset.h"

namespace kelvane::eval {

// EvalError is a runtime error at a source position.
class EvalError final : public ErrorBase {
 public:
  EvalError(std::string message, const token::FileSet* fset, token::Pos pos);
  std::string Message() const override;

  std::string message;
  token::Pos pos;

 private:
  std::string where_;  // the expanded position, or empty without a file set
};

// OutOfMemory is the text of the runtime error for an evaluation that ran
// out of memory or reached its memory limit.
std::string OutOfMemory(const std::bad_alloc& err);

// UndefError: the policy's result was undefined.
class UndefError final : public ErrorBase {
 public:
  UndefError(const token::FileSet* fset, std::vector<token::Pos> pos);
  std::string Message() const override;

  std::vector<token::Pos> pos;

 private:
  bool haveFset_;
  std::vector<std::string> where_;
};

// NoMainError: the file bound no main.
class NoMainError final : public ErrorBase {
 public:
  NoMainError(const ast::File* file, const token::FileSet* fset);
  std::string Message() const override;

 private:
  bool haveFset_;
  std::string where_;
};

// TimeoutError: the time limit was reached.
class TimeoutError final : public ErrorBase {
 public:
  explicit TimeoutError(absl::Duration timeout) : timeout(timeout) {}
  std::string Message() const override;

  absl::Duration timeout;
};


}  // namespace kelvane::eval

#endif  // KELVANE_RUNTIME_EVAL_ERROR_H_
