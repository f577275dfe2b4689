#ifndef KELVANE_SDK_RPC_IMPORT_GRPC_CLIENT_H_
#define KELVANE_SDK_RPC_IMPORT_GRPC_CLIENT_H_

// ImportGRPCClient is a plugin's import as the engine sees it: Configure,
// Get and Close become calls of the plugin's Import service. A call's
// failure is returned as "rpc error: code = %s desc = %s" (status.h), an
// answer that cannot be decoded as the answer reader's error (answer.h).

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "absl/time/time.h"
#include "sdk/import.h"
#include "sdk/rpc/liveness.h"

namespace grpc {
class Channel;
}  // namespace grpc

namespace kelvane::sdk::rpc {

class ImportGRPCClient final : public Import, public Closer {
 public:
  // configureDeadline bounds the Configure call (the deadline of the
  // evaluation that asked for the import); Get calls are bounded by their
  // requests' deadlines, when they have one. The calls tell liveness
  // (shared by everything that uses the connection) their limits and
  // whether they ran out of time.
  explicit ImportGRPCClient(std::shared_ptr<grpc::Channel> channel,
                            absl::Time configureDeadline = absl::InfiniteFuture(),
                            std::shared_ptr<Liveness> liveness = std::make_shared<Liveness>());
  ~ImportGRPCClient() override;

  Error Configure(const HostValue& config) override;
  Result<std::vector<GetResult>> Get(std::span<const GetReq> reqs) override;
  // Close ends the plugin-side instance; it sends nothing when Configure
  // has not succeeded or the plugin is stalled, and waits 2 seconds at
  // most (less once calls have had a time limit, see Liveness).
  Error Close() override;

  uint64_t instanceId() const { return instanceId_; }

 private:
  struct Stub;
  std::unique_ptr<Stub> stub_;
  absl::Time configureDeadline_;
  std::shared_ptr<Liveness> liveness_;
  uint64_t instanceId_ = 0;  // 0 until Configure succeeds
};

}  // namespace kelvane::sdk::rpc

#endif  // KELVANE_SDK_RPC_IMPORT_GRPC_CLIENT_H_
