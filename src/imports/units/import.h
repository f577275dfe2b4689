#ifndef KELVANE_IMPORTS_UNITS_IMPORT_H_
#define KELVANE_IMPORTS_UNITS_IMPORT_H_

// The standard import units: byte, kilobyte, ... petabyte as integers, the
// powers of 1024.

#include <memory>

#include "sdk/import.h"

namespace kelvane::imports::units {

std::shared_ptr<sdk::Import> New();

}  // namespace kelvane::imports::units

#endif  // KELVANE_IMPORTS_UNITS_IMPORT_H_
