#ifndef KELVANE_IMPORTS_TYPES_IMPORT_H_
#define KELVANE_IMPORTS_TYPES_IMPORT_H_

// The standard import types: type_of(value) names the value's type as the
// language does ("null", "bool", "int", "float", "string", "list", "map").

#include <memory>

#include "sdk/import.h"

namespace kelvane::imports::types {

std::shared_ptr<sdk::Import> New();

}  // namespace kelvane::imports::types

#endif  // KELVANE_IMPORTS_TYPES_IMPORT_H_
