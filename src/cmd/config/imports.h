#ifndef KELVANE_CMD_CONFIG_IMPORTS_H_
#define KELVANE_CMD_CONFIG_IMPORTS_H_

// The import descriptions a configuration hands to the engine.

#include <map>
#include <memory>
#include <string>

#include "base/json_document.h"
#include "engine/kelvane.h"

namespace kelvane::config {

// MockImport describes a static mock import serving data, an object of
// doc.
engine::Import MockImport(json::Node data, std::shared_ptr<const json::Document> doc);

}  // namespace kelvane::config

#endif  // KELVANE_CMD_CONFIG_IMPORTS_H_
