/*
 * Orders, thins out and renders collected syntax errors. RemoveMultiples depends on Sort putting
 * errors of one line next to each other, so a look at the last kept entry finds duplicates.
 */
#include "lang/scanner/error.h"

#include <algorithm>
#include <memory>
#include <tuple>

namespace kelvane::scanner {

std::string Error::Text() const {
  // A file name without a valid line still earns a prefix.
  if (!Pos.Filename.empty() || Pos.IsValid()) return Pos.String() + ": " + Msg;
  return Msg;
}

void ErrorList::Sort() {
  std::stable_sort(list_.begin(), list_.end(), [](const Error& a, const Error& b) {
    return std::tie(a.Pos.Filename, a.Pos.Line, a.Pos.Column, a.Msg) <
           std::tie(b.Pos.Filename, b.Pos.Line, b.Pos.Column, b.Msg);
  });
}

void ErrorList::RemoveMultiples() {
  Sort();
  std::vector<Error> kept;
  for (Error& e : list_) {
    if (!kept.empty() && kept.back().Pos.Filename == e.Pos.Filename &&
        kept.back().Pos.Line == e.Pos.Line) {
      continue;
    }
    kept.push_back(std::move(e));
  }
  list_ = std::move(kept);
}

std::string ErrorList::Message() const {
  switch (list_.size()) {
    case 0:
      return "no errors";
    case 1:
      return list_[0].Text();
  }
  return list_[0].Text() + " (and " + std::to_string(list_.size() - 1) + " more errors)";
}

kelvane::Error ErrorList::Err() const {
  if (list_.empty()) return kelvane::Error();
  // The list is copied, so a later Add, Reset or Sort here does not change an error already handed
  // out.
  return kelvane::Error(std::make_shared<const ErrorList>(*this));
}

}  // namespace kelvane::scanner
