/*
 * Adapts the launcher's client to the engine's plugin interfaces. Host turns a plugin command into
 * a launcher configuration, LaunchedClient connects with it, and the RPC client that results is
 * stored in a Connection that forwards Dispense and Ping.
 */
#include "cmd/plugins/host.h"

#include <mutex>

#include "launcher/client.h"
#include "sdk/rpc/serve.h"

namespace kelvane::plugins {
namespace {

// The mutex guards just the pointer. rpc() copies it and releases the lock before the call is
// made, so a slow Dispense holds up neither Ping nor Set.
class Connection final : public engine::PluginConnection {
 public:
  Result<std::shared_ptr<sdk::Import>> Dispense(const std::string& name, absl::Time deadline) override {
    return rpc()->Dispense(name, deadline);
  }
  Error Ping(absl::Time deadline) override { return rpc()->Ping(deadline); }

  void Set(launcher::GRPCClient* c) {
    std::lock_guard l(mu_);
    rpc_ = c;
  }

 private:
  launcher::GRPCClient* rpc() {
    std::lock_guard l(mu_);
    return rpc_;
  }
  std::mutex mu_;
  launcher::GRPCClient* rpc_ = nullptr;
};

class LaunchedClient final : public engine::PluginClient {
 public:
  explicit LaunchedClient(launcher::ClientConfig config) : client_(std::move(config)) {}

  Result<engine::PluginConnection*> Client(absl::Time deadline) override {
    Result<launcher::GRPCClient*> c = client_.Connect(deadline);
    if (!c.ok()) return c.error();
    // The pointer must be set before the connection is handed out, because it starts null and the
    // forwarding methods do not check it.
    conn_.Set(*c);
    // This points at a member, so it is valid only while the LaunchedClient lives. A later Client
    // call returns the same address with the RPC pointer replaced.
    return static_cast<engine::PluginConnection*>(&conn_);
  }
  void Kill() override { client_.Kill(); }

 private:
  launcher::Client client_;
  Connection conn_;
};

class Host final : public engine::PluginHost {
 public:
  std::unique_ptr<engine::PluginClient> NewClient(const engine::PluginCommand& command) override {
    launcher::ClientConfig c;
    c.ProtocolVersion = sdk::rpc::kProtocolVersion;
    c.MagicCookieKey = sdk::rpc::kMagicCookieKey;
    c.MagicCookieValue = sdk::rpc::kMagicCookieValue;
    c.Path = command.Path;
    c.Args = command.Args;
    c.Env = command.Env;
    c.AllowedProtocols = {"grpc"};
    return std::make_unique<LaunchedClient>(std::move(c));
  }
};

}  // namespace

std::shared_ptr<engine::PluginHost> NewHost() { return std::make_shared<Host>(); }

}  // namespace kelvane::plugins
