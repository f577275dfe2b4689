#ifndef KELVANE_SDK_FRAMEWORK_TESTING_H_
#define KELVANE_SDK_FRAMEWORK_TESTING_H_

// Helpers for the tests of imports.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sdk/host_value.h"
#include "sdk/import.h"

namespace kelvane::sdk::framework::testing {

// Get sends imp one request, as the evaluator does (KeyId 42, the given
// execution id and deadline), and gives the result's DebugString, or
// "error: " and the message.
inline std::string Get(Import& imp, std::vector<std::string> keys,
                       std::optional<std::vector<HostValue>> args = std::nullopt, uint64_t execId = 1,
                       absl::Time deadline = ZeroTime()) {
  GetReq req;
  req.ExecId = execId;
  req.ExecDeadline = deadline;
  req.Keys = std::move(keys);
  req.KeyId = 42;
  req.Args = std::move(args);
  Result<std::vector<GetResult>> res = imp.Get(std::span<const GetReq>(&req, 1));
  if (!res.ok()) return "error: " + res.error().Message();
  if (res->size() != 1 || (*res)[0].KeyId != 42) return "bad result list";
  return (*res)[0].Value.DebugString();
}

}  // namespace kelvane::sdk::framework::testing

#endif  // KELVANE_SDK_FRAMEWORK_TESTING_H_
