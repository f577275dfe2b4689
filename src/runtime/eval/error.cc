#include "runtime/eval/error.h"

#include "absl/strings/str_join.h"
#include "base/text.h"
#include "lang/object/heap.h"
#include "sdk/import.h"

namespace kelvane::eval {

std::string OutOfMemory(const std::bad_alloc& err) {
  if (const auto* l = dynamic_cast<const object::MemoryLimitError*>(&err)) {
    return sdk::MemoryLimitReached(l->limit).Message();
  }
  return "out of memory";
}

EvalError::EvalError(std::string message, const token::FileSet* fset, token::Pos pos)
    : message(std::move(message)), pos(pos) {
  if (fset != nullptr) where_ = fset->PositionOf(pos).String();
}

std::string EvalError::Message() const {
  if (where_.empty()) return "At unknown location: " + message;
  return where_ + ": " + message;
}

// p has been moved from by the time the body runs, so the loop reads the member pos. haveFset_ is
// kept apart from where_, which is also empty when there is a file set but no position.
UndefError::UndefError(const token::FileSet* fset, std::vector<token::Pos> p)
    : pos(std::move(p)), haveFset_(fset != nullptr) {
  if (fset != nullptr) {
    for (token::Pos q : pos) where_.push_back(fset->PositionOf(q).String());
  }
}

std::string UndefError::Message() const {
  if (!haveFset_) return "undefined behavior at unknown location";
  return "Result value was 'undefined'.\n\n"
         "This means that undefined behavior was experienced at one or more locations\n"
         "and the result of your policy ultimately resulted in \"undefined\". This usually\n"
         "represents a policy which doesn't handle all possible cases and should be\n"
         "corrected.\n\n"
         "The locations where the undefined behavior happened are:\n\n" +
         absl::StrJoin(where_, "\n");
}

NoMainError::NoMainError(const ast::File* file, const token::FileSet* fset)
    : haveFset_(fset != nullptr) {
  if (fset != nullptr && file != nullptr) where_ = fset->PositionOf(file->Pos()).String();
}

std::string NoMainError::Message() const {
  if (!haveFset_) return "no main at undefined location";
  return where_ +
         ": No 'main' assignment found.\n\n"
         "You must assign a rule to the 'main' variable. This is the entrypoint for\n"
         "a Kelvane policy. The result of this rule determines the result of the\n"
         "entire policy.";
}

std::string TimeoutError::Message() const {
  const std::string d = text::FormatDuration(timeout);
  return "Execution of policy timed out after " + d + ".\n\nPolicy execution is limited to " +
         d + " by the host system. Please modify the\npolicy to execute within this time.\n";
}

}  // namespace kelvane::eval
