/*
 * Builds a new map on each call, wrapping every standard import's maker in an engine Import whose
 * Func calls it later.
 */
#include "engine/standard_imports.h"

#include "imports/stdlib/stdlib.h"

namespace kelvane::engine {

std::map<std::string, Import> StandardImports() {
  std::map<std::string, Import> out;
  for (const auto& [name, make] : imports::stdlib::Imports()) {
    Import imp;
    imp.Func = [f = make]() -> Result<std::shared_ptr<sdk::Import>> { return f(); };
    out[name] = std::move(imp);
  }
  return out;
}

}  // namespace kelvane::engine
