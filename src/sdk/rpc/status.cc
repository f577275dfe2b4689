#include "sdk/rpc/status.h"

#include <grpcpp/support/status.h>

#include <array>

#include "base/text.h"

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
  // The description is the plugin's own text: it may span lines, but
  // nothing in it may act on the terminal it is printed to.
  return Error::New("rpc error: code = " + CodeName(status.error_code()) + " desc = " +
                    text::EscapeControls(status.error_message(), text::Keep::kTabsAndLineFeeds));
}

}  // namespace kelvane::sdk::rpc
