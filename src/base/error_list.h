#ifndef KELVANE_BASE_ERROR_LIST_H_
#define KELVANE_BASE_ERROR_LIST_H_

// ErrorList collects several errors into one. Appending a member that is
// itself an ErrorList adds its members, never the list; appending a null
// Error adds nothing. A list without members counts as no error: ToError
// then returns a null Error.

#include <functional>
#include <string>
#include <vector>

#include "base/error.h"

namespace kelvane {

class ErrorList final : public ErrorBase {
 public:
  using FormatFunc = std::function<std::string(const std::vector<Error>&)>;

  ErrorList() = default;

  void Append(const Error& err);
  // Sort orders the members by their texts in ascending byte order; the
  // order of members with equal texts is kept.
  void Sort();
  // SetFormat replaces the default text of Message.
  void SetFormat(FormatFunc format) { format_ = std::move(format); }

  bool empty() const { return errors_.empty(); }
  size_t size() const { return errors_.size(); }
  const std::vector<Error>& errors() const { return errors_; }

  // Message is the format function's text if one is set, otherwise
  // "1 error occurred:\n\t* %s\n\n" or "%d errors occurred:\n\t%s\n\n" with
  // the members written as "* %s" and joined by "\n\t".
  std::string Message() const override;

  // ToError returns a snapshot of the list as an Error, or a null Error
  // when the list is empty.
  Error ToError() const;

 private:
  std::vector<Error> errors_;
  FormatFunc format_;
};

// DefaultErrorListFormat is the text an ErrorList has without a format function.
std::string DefaultErrorListFormat(const std::vector<Error>& errs);

// AppendError appends err to list; a null list becomes a new list holding
// err's members (nothing at all when both are null).
Error AppendError(const Error& list, const Error& err);

}  // namespace kelvane

#endif  // KELVANE_BASE_ERROR_LIST_H_
