#ifndef KELVANE_LAUNCHER_CLIENT_H_
#define KELVANE_LAUNCHER_CLIENT_H_

// Client runs one plugin process: it starts the program on first use,
// reads the handshake line from its standard output, connects to the
// address the line gives, forwards the program's standard error to the
// log, and ends the process on Kill (gracefully when it can).
//
//   Client c(config);
//   Result<GRPCClient*> rpc = c.Connect();   // starts the plugin
//   rpc.value()->Dispense("import", deadline);
//   c.Kill();
//
// Client is safe for concurrent use.

#include <sys/types.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "absl/time/time.h"
#include "base/error.h"
#include "launcher/grpc_client.h"
#include "launcher/handshake.h"
#include "launcher/log.h"

namespace kelvane::launcher {

struct ClientConfig {
  int ProtocolVersion = 1;  // the application protocol version offered
  std::string MagicCookieKey;
  std::string MagicCookieValue;
  // The command: the program, its arguments (without the program's name)
  // and environment entries that come before the program's own.
  std::string Path;
  std::vector<std::string> Args;
  std::vector<std::string> Env;
  std::vector<std::string> AllowedProtocols = {"grpc"};
  // Defaults when left unset: ports 10000 to 25000, one minute to start,
  // and a logger named "plugin" at level trace on standard error.
  int MinPort = 0;
  int MaxPort = 0;
  absl::Duration StartTimeout = absl::ZeroDuration();
  std::optional<Logger> Log;
};

class Client {
 public:
  explicit Client(ClientConfig config);
  ~Client();  // kills the plugin

  // Connect starts the plugin if it has not started, connects if it has
  // not connected, and returns the connection; every later call returns
  // the same one. Waiting for the handshake and for the connection (see
  // peer.h) ends at the start time-out or at deadline, whichever comes
  // first. After a failed start the process is killed, and the next
  // Connect fails.
  Result<GRPCClient*> Connect(absl::Time deadline = absl::InfiniteFuture());
  // Kill asks the plugin to shut down, waits up to 2 seconds for it to
  // exit, and kills it (and its process group) if it does not. Once calls
  // have had a time limit, each wait ends shortly after that limit; a
  // plugin that let a call run out of time is killed at once.
  void Kill();
  bool Exited();
  int NegotiatedVersion();

 private:
  struct Process;
  Error start(std::unique_lock<std::mutex>& l, absl::Time deadline);
  // fail ends a start that failed.
  void fail(std::unique_lock<std::mutex>& l);

  ClientConfig config_;
  Logger logger_;
  std::mutex l_;
  std::shared_ptr<Process> proc_;  // the child, while there is one
  bool started_ = false;           // a process was started once
  std::optional<Handshake> handshake_;  // until a handshake succeeded, none
  absl::Time startUntil_;              // when the start times out
  int negotiatedVersion_ = 0;
  std::unique_ptr<GRPCClient> rpc_;
  // What calls have learnt about the plugin; it bounds the waits of Kill.
  std::shared_ptr<sdk::rpc::Liveness> liveness_ = std::make_shared<sdk::rpc::Liveness>();
};

}  // namespace kelvane::launcher

#endif  // KELVANE_LAUNCHER_CLIENT_H_
