#include "cmd/config/imports.h"

#include "imports/static/import.h"
#include "sdk/json_view.h"

namespace kelvane::config {

engine::Import MockImport(json::Node data, std::shared_ptr<const json::Document> doc) {
  engine::Import imp;
  imp.Func = []() -> Result<std::shared_ptr<sdk::Import>> { return imports::static_::New(); };
  // The data is handed over as a view of the document, read in place.
  imp.Config = sdk::NewJsonView(std::move(doc), data);
  return imp;
}

}  // namespace kelvane::config
