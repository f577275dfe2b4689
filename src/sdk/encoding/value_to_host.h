#ifndef KELVANE_SDK_ENCODING_VALUE_TO_HOST_H_
#define KELVANE_SDK_ENCODING_VALUE_TO_HOST_H_

#include "base/error.h"
#include "sdk/encoding/value.h"
#include "sdk/host_value.h"

namespace kelvane::sdk::encoding {

// ValueToHost decodes v into a host value of type target (any by default).
// With any, each type decodes to its natural host value, and lists and maps
// get the element type their elements agree on: bool, int64, float64 or
// string when every element after the first valid one has the same type,
// any otherwise (and when empty). Numbers and strings convert into numeric
// and string targets as a function parameter expects them: strings are
// parsed into numbers (0x and leading-0 prefixes for integers), integers
// are narrowed by dropping high bits and printed in decimal for strings. A
// type that the target does not accept fails with "cannot convert to %s: %s".
Result<HostValue> ValueToHost(const Value& v, const HostType& target = HostType::Any());

}  // namespace kelvane::sdk::encoding

#endif  // KELVANE_SDK_ENCODING_VALUE_TO_HOST_H_
