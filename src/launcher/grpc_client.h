#ifndef KELVANE_LAUNCHER_GRPC_CLIENT_H_
#define KELVANE_LAUNCHER_GRPC_CLIENT_H_

// GRPCClient is the connection to a started plugin: it hands out the
// plugin's objects, checks its health and asks it to shut down.

#include <memory>
#include <string>

#include "absl/time/time.h"
#include "base/error.h"
#include "sdk/import.h"

namespace grpc {
class Channel;
}  // namespace grpc

namespace kelvane::launcher {

class GRPCClient {
 public:
  // Dial connects lazily to target (an address in the RPC framework's
  // form: "unix:/path", "ipv4:127.0.0.1:1234"); problems show up on the
  // first call.
  static std::unique_ptr<GRPCClient> Dial(const std::string& target);
  ~GRPCClient();

  // Dispense returns the object served under name: for "import", an
  // import whose Configure call is bounded by deadline. Other names fail
  // with "unknown plugin type: %s".
  Result<std::shared_ptr<sdk::Import>> Dispense(const std::string& name, absl::Time deadline);
  // Ping asks the health service about the plugin; any failure of the
  // call means the plugin is not healthy.
  Error Ping(absl::Time deadline);
  // Close asks the plugin to shut down (the answer does not matter) and
  // lets go of the connection.
  Error Close();

 private:
  explicit GRPCClient(std::shared_ptr<grpc::Channel> channel);
  std::shared_ptr<grpc::Channel> channel_;
};

}  // namespace kelvane::launcher

#endif  // KELVANE_LAUNCHER_GRPC_CLIENT_H_
