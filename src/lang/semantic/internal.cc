#include "lang/semantic/internal.h"

#include "base/text.h"
#include "lang/ast/arena.h"
#include "lang/ast/rewrite.h"

namespace kelvane::semantic::internal {

ImportNames::ImportNames(const ast::File& f) {
  for (const ast::ImportSpec* imp : f.Imports) {
    if (imp->Name != nullptr) {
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
  // Rewrite with an identity callback; skipped nodes come back unchanged.
  ast::Arena skips;
  ast::Rewrite(const_cast<ast::Node*>(n), [&](ast::Node* node) -> ast::Node* {
    return visit(node) ? node : ast::RewriteSkip(skips, node);
  });
}

}  // namespace kelvane::semantic::internal
