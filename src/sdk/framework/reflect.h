#ifndef KELVANE_SDK_FRAMEWORK_REFLECT_H_
#define KELVANE_SDK_FRAMEWORK_REFLECT_H_

#include "base/error.h"
#include "sdk/host_value.h"

namespace kelvane::sdk::framework {

// Normalize prepares a value for the evaluator: values that offer Map are
// replaced by their map, and maps and lists are normalised entry by entry,
// an entry that comes out as nothing staying in place as nothing.
// References are looked through (one that ends at nothing is nothing).
// JsonViews, which the evaluator reads lazily, records, functions and
// scalars are returned as they are.
Result<HostValue> Normalize(const HostValue& v);

}  // namespace kelvane::sdk::framework

#endif  // KELVANE_SDK_FRAMEWORK_REFLECT_H_
