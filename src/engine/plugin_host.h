#ifndef KELVANE_ENGINE_PLUGIN_HOST_H_
#define KELVANE_ENGINE_PLUGIN_HOST_H_

// The engine's view of plugin processes. An import described by an
// executable is served by a plugin process; the engine asks its plugin
// host for a client per such import, and the client starts the process on
// first use. The engine itself knows nothing of processes or RPC: the
// program that embeds it supplies the host (kelvane's command line uses
// the launcher), and tests supply fakes.

#include <memory>
#include <string>
#include <vector>

#include "absl/time/time.h"
#include "base/error.h"
#include "sdk/import.h"

namespace kelvane::engine {

// PluginConnection is a started plugin.
class PluginConnection {
 public:
  virtual ~PluginConnection() = default;
  // Dispense returns a new object served under name ("import"); its
  // first calls should end by deadline.
  virtual Result<std::shared_ptr<sdk::Import>> Dispense(const std::string& name,
                                                        absl::Time deadline) = 0;
  // Ping fails when the plugin no longer answers.
  virtual Error Ping(absl::Time deadline) = 0;
};

// PluginClient is one plugin process.
class PluginClient {
 public:
  virtual ~PluginClient() = default;
  // Client starts the process and connects on first use, and returns the
  // same connection on every later call, or the start's error.
  virtual Result<PluginConnection*> Client(absl::Time deadline) = 0;
  // Kill ends the process.
  virtual void Kill() = 0;
};

struct PluginCommand {
  std::string Path;
  std::vector<std::string> Args;
  std::vector<std::string> Env;
};

class PluginHost {
 public:
  virtual ~PluginHost() = default;
  // NewClient makes a client for command without starting it.
  virtual std::unique_ptr<PluginClient> NewClient(const PluginCommand& command) = 0;
};

}  // namespace kelvane::engine

#endif  // KELVANE_ENGINE_PLUGIN_HOST_H_
