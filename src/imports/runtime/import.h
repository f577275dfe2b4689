#ifndef KELVANE_IMPORTS_RUNTIME_IMPORT_H_
#define KELVANE_IMPORTS_RUNTIME_IMPORT_H_

// The standard import runtime: version, the program's version.

#include <memory>

#include "sdk/import.h"

namespace kelvane::imports::runtime {

std::shared_ptr<sdk::Import> New();

}  // namespace kelvane::imports::runtime

#endif  // KELVANE_IMPORTS_RUNTIME_IMPORT_H_
