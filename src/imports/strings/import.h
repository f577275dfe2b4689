#ifndef KELVANE_IMPORTS_STRINGS_IMPORT_H_
#define KELVANE_IMPORTS_STRINGS_IMPORT_H_

// The standard import strings: has_prefix, has_suffix, trim_prefix,
// trim_suffix, to_lower, to_upper, join and split, all functions.

#include <memory>

#include "base/error.h"
#include "sdk/host_value.h"
#include "sdk/import.h"

namespace kelvane::imports::strings {

std::shared_ptr<sdk::Import> New();

// Join writes the elements of list (a host list) with sep between them:
// booleans as true or false, integers in decimal, floats in plain decimals,
// strings as they are, nested lists joined alike. Anything else, the list
// itself included, fails with "invalid type for joining: %s".
Result<std::string> Join(const sdk::HostValue& list, const std::string& sep);

}  // namespace kelvane::imports::strings

#endif  // KELVANE_IMPORTS_STRINGS_IMPORT_H_
