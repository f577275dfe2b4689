#ifndef KELVANE_LANG_SCANNER_ERROR_H_
#define KELVANE_LANG_SCANNER_ERROR_H_

// The records in which the scanner and the parser collect syntax errors.

#include <string>
#include <vector>

#include "base/error.h"
#include "lang/token/position.h"

namespace kelvane::scanner {

struct Error {
  token::Position Pos;
  std::string Msg;
  // Text is "position: message", or the message alone without a position.
  std::string Text() const;
};

// ErrorList is an ordered list of syntax errors; as an error value its text
// is the first error followed by "(and N more errors)".
class ErrorList final : public ErrorBase {
 public:
  void Add(token::Position pos, std::string msg) { list_.push_back({std::move(pos), std::move(msg)}); }
  void Reset() { list_.clear(); }
  size_t Len() const { return list_.size(); }
  bool empty() const { return list_.empty(); }
  const std::vector<Error>& errors() const { return list_; }
  const Error& operator[](size_t i) const { return list_[i]; }

  // Sort orders by file name, line, column and message.
  void Sort();
  // RemoveMultiples sorts and keeps the first error of each (file, line).
  void RemoveMultiples();

  std::string Message() const override;
  // Err is a null error for an empty list, else a copy of the list.
  kelvane::Error Err() const;

 private:
  std::vector<Error> list_;
};

}  // namespace kelvane::scanner

#endif  // KELVANE_LANG_SCANNER_ERROR_H_
