/*
 * Turns a gRPC status into the program's own error type, spelling the numeric code by using it as
 * an index into a table of names.
 */
#include "sdk/rpc/status.h"

#include <grpcpp/support/status.h>

#include <array>

namespace kelvane::sdk::rpc {

std::string CodeName(int code) {
  static constexpr std::array<const char*, 17> kNames = {
      "OK",      "Canceled",          "Unknown",          "InvalidArgument", "DeadlineExceeded",
      "NotFound", "AlreadyExists",    "PermissionDenied", "ResourceExhausted", "FailedPrecondition",
      "Aborted", "OutOfRange",        "Unimplemented",    "Internal",        "Unavailable",
      "DataLoss", "Unauthenticated"};
  // An unlisted code must not index the table: 16 gives "Unauthenticated", 17 gives "Code(17)".
  if (code >= 0 && code < static_cast<int>(kNames.size())) return kNames[code];
  return "Code(" + std::to_string(code) + ")";
}

Error StatusError(const grpc::Status& status) {
  if (status.ok()) return Error();
  return Error::New("rpc error: code = " + CodeName(status.error_code()) +
                    " desc = " + status.error_message());
}

}  // namespace kelvane::sdk::rpc
