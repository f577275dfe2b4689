/*
 * Collects errors into a flat list, formats them as one text and hands them out as a single Error.
 * Append drops nulls and unpacks lists, so no member is itself a list, while ToError and
 * AppendError work on copies and leave their inputs unchanged.
 */
#include "base/error_list.h"

#include <algorithm>
#include <memory>

namespace kelvane {

void ErrorList::Append(const Error& err) {
  if (!err) return;
  if (const auto* list = err.As<ErrorList>()) {
    for (const Error& e : list->errors_) Append(e);
    return;
  }
  errors_.push_back(err);
}

void ErrorList::Sort() {
  std::vector<std::pair<std::string, Error>> keyed;
  keyed.reserve(errors_.size());
  // Each text is built once, before its handle is moved out; errors_ then holds emptied handles
  // until the last loop refills it.
  for (Error& e : errors_) keyed.emplace_back(e.Message(), std::move(e));
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t i = 0; i < keyed.size(); ++i) errors_[i] = std::move(keyed[i].second);
}

std::string DefaultErrorListFormat(const std::vector<Error>& errs) {
  if (errs.size() == 1) return "1 error occurred:\n\t* " + errs[0].Message() + "\n\n";
  std::string out = std::to_string(errs.size()) + " errors occurred:\n\t";
  for (size_t i = 0; i < errs.size(); ++i) {
    if (i > 0) out += "\n\t";
    out += "* " + errs[i].Message();
  }
  out += "\n\n";
  return out;
}

std::string ErrorList::Message() const {
  return format_ ? format_(errors_) : DefaultErrorListFormat(errors_);
}

Error ErrorList::ToError() const {
  if (errors_.empty()) return Error();
  return Error(std::make_shared<const ErrorList>(*this));
}

Error AppendError(const Error& list, const Error& err) {
  ErrorList out;
  if (const auto* l = list.As<ErrorList>()) {
    out = *l;  // keeps the format function
  } else {
    // A plain error becomes the first member; a null one adds nothing.
    out.Append(list);
  }
  out.Append(err);
  return out.ToError();
}

}  // namespace kelvane
