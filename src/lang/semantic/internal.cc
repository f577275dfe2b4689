/*
 * Collects the names a file's imports go by and walks syntax trees parent first, so that a visitor
 * can cut off a subtree.
 */
#include "lang/semantic/internal.h"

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

void Walk(const ast::Node* n, const std::function<bool(const ast::Node*)>& visit) {
  if (!visit(n)) return;
  // The children are only read: the tree may be walked by several threads.
  ast::ForEachChild(const_cast<ast::Node*>(n), [&visit]<class T>(T*& child) {
    // Absent children are null and must not reach visit.
    if (child != nullptr) Walk(child, visit);
  });
}

}  // namespace kelvane::semantic::internal
