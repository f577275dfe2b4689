#ifndef KELVANE_IMPORTS_SOCKADDR_IMPORT_H_
#define KELVANE_IMPORTS_SOCKADDR_IMPORT_H_

// The standard import sockaddr: is_ipv4, is_ipv6, is_equal and
// is_contained, all functions of strings (address/address.h reads them).
// is_equal and is_contained fail with "could not parse sockaddr" when an
// argument is no socket address; is_contained whose first argument is a
// Unix socket path is false.

#include <memory>

#include "sdk/import.h"

namespace kelvane::imports::sockaddr {

std::shared_ptr<sdk::Import> New();

}  // namespace kelvane::imports::sockaddr

#endif  // KELVANE_IMPORTS_SOCKADDR_IMPORT_H_
