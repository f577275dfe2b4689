#ifndef KELVANE_SDK_ENCODING_HOST_TO_VALUE_H_
#define KELVANE_SDK_ENCODING_HOST_TO_VALUE_H_

#include "base/error.h"
#include "sdk/encoding/value.h"
#include "sdk/host_value.h"

namespace kelvane::sdk::encoding {

// HostToValue encodes a host value. Nothing and Null encode as NULL,
// Undefined as UNDEFINED; integers of every width as INT (an unsigned
// 64-bit value above the signed range wraps to negative); floats as FLOAT;
// references as what they point at (NULL for a reference to nothing);
// records as MAPs from field names (or their "kelvane" tags) to values,
// leaving out private fields and fields with an empty tag. Functions and
// objects have no encoding. The first error met ends the encoding.
Result<Value> HostToValue(const HostValue& v);

}  // namespace kelvane::sdk::encoding

#endif  // KELVANE_SDK_ENCODING_HOST_TO_VALUE_H_
