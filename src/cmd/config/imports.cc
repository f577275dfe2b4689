#include "cmd/config/imports.h"

namespace kelvane::config {

std::map<std::string, engine::Import> StandardImports() { return {}; }

engine::Import MockImport(json::Node data, std::shared_ptr<const json::Document> doc) {
  engine::Import imp;
  imp.Func = [data, doc]() -> Result<std::shared_ptr<sdk::Import>> {
    return Error::New("mock data is not served by this build");
  };
  return imp;
}

}  // namespace kelvane::config
