#include "lang/semantic/internal.h"

#include <algorithm>
#include <vector>

#include "base/text.h"
#include "lang/ast/children.h"

namespace kelvane::semantic::internal {

ImportNames::ImportNames(const ast::File& f) {
  for (const ast::ImportSpec* imp : f.Imports) {
    if (imp->Name != nullptr) {
      // The "as" name replaces the path: after import "strings" as s, strings no longer matches.
      names_.emplace_back(imp->Name->Name);
    } else if (std::optional<std::string> path = text::Unquote(imp->Path->Value)) {
      names_.push_back(std::move(*path));
    }
  }
}

bool ImportNames::Matches(std::string_view name) const {
  for (const std::string& n : names_) {
    if (n == name) return true;
  }
  return false;
}

void Walk(const ast::Node* n, const Visit& visit) {
  std::vector<const ast::Node*> todo{n};
  while (!todo.empty()) {
    const ast::Node* at = todo.back();
    todo.pop_back();
    const ast::Node* next = visit(at);
    if (next == nullptr) continue;
    if (next != at) {
      todo.push_back(next);
      continue;
    }
    // The children go on in reverse, so that the first comes off first.
    // They are only read: the tree may be walked by several threads.
    const size_t first = todo.size();
    ast::ForEachChild(const_cast<ast::Node*>(at), [&todo]<class T>(T*& child) {
      if (child != nullptr) todo.push_back(child);
    });
    std::reverse(todo.begin() + static_cast<ptrdiff_t>(first), todo.end());
  }
}

}  // namespace kelvane::semantic::internal
