#ifndef KELVANE_LANG_SEMANTIC_INTERNAL_H_
#define KELVANE_LANG_SEMANTIC_INTERNAL_H_

// Helpers shared by the checks.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "lang/ast/ast.h"

namespace kelvane::semantic::internal {

// ImportNames are the names by which a file's imports are referred to:
// the "as" name, or the unquoted path without one (nothing when the path
// cannot be unquoted).
class ImportNames {
 public:
  explicit ImportNames(const ast::File& f);
  bool Matches(std::string_view name) const;

 private:
  std::vector<std::string> names_;
};

// Walk visits n and its children in order; visit returns false to skip a
// node's children (Extension nodes have none here). The tree is only read.
void Walk(const ast::Node* n, const std::function<bool(const ast::Node*)>& visit);

}  // namespace kelvane::semantic::internal

#endif  // KELVANE_LANG_SEMANTIC_INTERNAL_H_
