#ifndef KELVANE_IMPORTS_TIME_IMPORT_H_
#define KELVANE_IMPORTS_TIME_IMPORT_H_

// The standard import time: the evaluation's now, points in time read from
// text or numbers, their calendar fields in their own zone, comparisons and
// arithmetic, and duration constants (integers of nanoseconds).
//
// Configuration: "reference", a time input that fixes now for every
// evaluation; "timezone", the name of the zone now is shown in ("UTC",
// "Local" or a name of the system's zone database, which is read only
// then). Without a reference each evaluation gets the clock's time in UTC
// when it first reads time.

#include <memory>

#include "sdk/import.h"

namespace kelvane::imports::time {

std::shared_ptr<sdk::Import> New();

}  // namespace kelvane::imports::time

#endif  // KELVANE_IMPORTS_TIME_IMPORT_H_
