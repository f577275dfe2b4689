#ifndef KELVANE_IMPORTS_STDLIB_STDLIB_H_
#define KELVANE_IMPORTS_STDLIB_STDLIB_H_

// The table of the standard imports: every policy may import these by
// name without any configuration. Each call of a constructor makes a fresh
// import, so every engine has instances of its own.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "sdk/import.h"

namespace kelvane::imports::stdlib {

using Constructor = std::shared_ptr<sdk::Import> (*)();

// Imports maps each standard import's name to its constructor.
const std::map<std::string, Constructor, std::less<>>& Imports();

}  // namespace kelvane::imports::stdlib

#endif  // KELVANE_IMPORTS_STDLIB_STDLIB_H_
