#ifndef KELVANE_LAUNCHER_GRPC_CLIENT_H_
#define KELVANE_LAUNCHER_GRPC_CLIENT_H_

// GRPCClient is the connection to a started plugin: it hands out the
// plugin's objects, checks its health and asks it to shut down.

#include <functional>
#include <memory>
#include <string>

#include "absl/time/time.h"
#include "base/error.h"
#include "sdk/import.h"
#include "sdk/rpc/liveness.h"

namespace grpc {
class Channel;
}  // namespace grpc

namespace kelvane::launcher {

class GRPCClient {
 public:
  // OverConnection speaks to the plugin over fd, a connected socket,
  // which it takes over. Its calls tell liveness what they learn about the
  // plugin (sdk/rpc/liveness.h).
  static std::unique_ptr<GRPCClient> OverConnection(int fd, std::shared_ptr<sdk::rpc::Liveness> liveness);
  ~GRPCClient();

  // Dispense returns the object served under name: for "import", an
  // import whose Configure call is bounded by deadline. Other names fail
  // with "unknown plugin type: %s".
  Result<std::shared_ptr<sdk::Import>> Dispense(const std::string& name, absl::Time deadline);
  // Ping asks the health service about the plugin; any failure of the
  // call means the plugin is not healthy.
  Error Ping(absl::Time deadline);
  // Close asks the plugin to shut down (the answer does not matter, and
  // waiting for it ends by deadline) and lets go of the connection; it
  // asks nothing of a stalled plugin.
  Error Close(absl::Time deadline);
  // ShutdownRequest is what asks the plugin to shut down, usable from any
  // thread; it does not keep the connection open, and after Close it
  // asks nothing.
  std::function<void(absl::Time deadline)> ShutdownRequest() const;

 private:
  GRPCClient(std::shared_ptr<grpc::Channel> channel, std::shared_ptr<sdk::rpc::Liveness> liveness);
  std::shared_ptr<grpc::Channel> channel_;
  std::shared_ptr<sdk::rpc::Liveness> liveness_;
  int socket_ = -1;  // the connection's socket, to end it
};

}  // namespace kelvane::launcher

#endif  // KELVANE_LAUNCHER_GRPC_CLIENT_H_
