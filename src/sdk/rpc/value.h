#ifndef KELVANE_SDK_RPC_VALUE_H_
#define KELVANE_SDK_RPC_VALUE_H_

// Encoded values to and from their wire messages, field by field.

#include "base/error.h"
#include "sdk/encoding/value.h"
#include "sdk/proto/import.pb.h"

namespace kelvane::sdk::rpc {

namespace proto = ::norvale::kelvane::proto;

// kMaxDepth is how deeply lists and maps may nest in a message: the
// message reader of the other side refuses deeper ones.
inline constexpr int kMaxDepth = 90;

// ToMessage writes v into out; it fails with "value nests more than %d
// levels deep" past kMaxDepth.
Error ToMessage(const encoding::Value& v, proto::Value* out);

// FromMessage reads a message back. The payload is copied as it is set,
// so a payload that does not match the type reads as the type's zero
// value, as the encoding's readers give it. With a memory limit (bytes,
// 0: none), a value that takes more fails with sdk::MemoryLimitReached as
// soon as it is past the limit.
Result<encoding::Value> FromMessage(const proto::Value& m, size_t memoryLimit = 0);

}  // namespace kelvane::sdk::rpc

#endif  // KELVANE_SDK_RPC_VALUE_H_
