#ifndef KELVANE_SDK_IMPORT_H_
#define KELVANE_SDK_IMPORT_H_

// The contract between the evaluator and every import: a standard import,
// a mock import made from configuration data, or an external plugin. The
// evaluator turns each import expression into one GetReq and reads the
// answer from the matching GetResult.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "absl/time/time.h"
#include "base/error.h"
#include "sdk/host_value.h"

namespace kelvane::sdk {

// ZeroTime is the deadline of an evaluation without a time limit: the
// first instant of year 1, UTC.
absl::Time ZeroTime();

struct GetReq {
  uint64_t ExecId = 0;  // one policy evaluation; the first gets 1
  absl::Time ExecDeadline = ZeroTime();
  std::vector<std::string> Keys;  // the selector path: "now", "year"
  uint64_t KeyId = 0;             // copied into the matching result
  // Args is present only for a call; an empty list is a call without
  // arguments.
  std::optional<std::vector<HostValue>> Args;
  // MemoryLimit is the memory limit of the evaluation, in bytes (0: none).
  // An answer that cannot fit in it is an error: an import that receives
  // its answers from elsewhere (a plugin) fails with MemoryLimitReached
  // rather than decode it.
  size_t MemoryLimit = 0;

  bool Call() const { return Args.has_value(); }
};

// MemoryLimitReached is the error of an evaluation that needs more memory
// than its limit of limit bytes allows.
Error MemoryLimitReached(size_t limit);

struct GetResult {
  uint64_t KeyId = 0;
  std::vector<std::string> Keys;
  HostValue Value;  // Undefined when the key led nowhere
};

// Import is a live import. Configure is called once, before any Get, with
// a map from string to any (possibly empty). Get answers a batch in request
// order, one result per request; one failing request fails the whole batch
// and no results are returned. A key that leads nowhere is not an error:
// its result holds Undefined. Get may be called by several evaluations at
// once.
class Import : public HostObject {
 public:
  virtual Error Configure(const HostValue& config) = 0;
  virtual Result<std::vector<GetResult>> Get(std::span<const GetReq> reqs) = 0;

  std::string KindName() const override { return "import"; }
};

// Closer is offered by imports that hold resources beyond their memory (a
// plugin's instance): the engine calls Close when it drops the import.
class Closer {
 public:
  virtual ~Closer() = default;
  virtual Error Close() = 0;
};

}  // namespace kelvane::sdk

#endif  // KELVANE_SDK_IMPORT_H_
