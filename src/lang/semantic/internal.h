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

// Walk visits n and its children in pre-order, keeping its place on a
// stack of its own rather than the native one, since trees may be tens of
// thousands of levels deep. visit returns what to walk next in place of a
// node's children: the node itself to enter them, nullptr to skip them, or
// another node, which is then walked (visited, and so on) instead.
// Extension nodes have no children here. The tree is only read.
using Visit = std::function<const ast::Node*(const ast::Node*)>;
void Walk(const ast::Node* n, const Visit& visit);

}  // namespace kelvane::semantic::internal

#endif  // KELVANE_LANG_SEMANTIC_INTERNAL_H_
