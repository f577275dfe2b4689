#ifndef KELVANE_SDK_RPC_STATUS_H_
#define KELVANE_SDK_RPC_STATUS_H_

// The text of a failed remote call, as callers of plugins see it:
// "rpc error: code = Unavailable desc = failed to connect to all addresses".

#include <string>

#include "base/error.h"

namespace grpc {
class Status;
}  // namespace grpc

namespace kelvane::sdk::rpc {

// StatusError is no error for an OK status and the call's error otherwise.
// The status's message keeps its line feeds and tabs; its other control
// characters are escaped (text::EscapeControls).
Error StatusError(const grpc::Status& status);

// CodeName names a status code in UpperCamelCase: "OK", "Canceled",
// "Unknown", "InvalidArgument", "DeadlineExceeded", ...
std::string CodeName(int code);

}  // namespace kelvane::sdk::rpc

#endif  // KELVANE_SDK_RPC_STATUS_H_
