#ifndef KELVANE_SDK_SERVE_SERVE_H_
#define KELVANE_SDK_SERVE_SERVE_H_

// The kit for writing an import plugin: a program whose main hands its
// import to Serve is a plugin that kelvane can start.
//
//   int main() {
//     return kelvane::sdk::serve::Serve({
//         .NewImport = [] { return kelvane::sdk::framework::New(std::make_shared<inventory>()); },
//     });
//   }
//
// Serve checks that kelvane started the program (the cookie in its
// environment), listens on a fresh local address, tells kelvane where in
// the handshake line on standard output, and serves the import protocol,
// the health check and the controller until kelvane asks it to shut down,
// kelvane goes away, or the program gets SIGTERM, SIGINT or SIGHUP. Every
// Configure of kelvane makes a new import with the factory.
//
// Standard output belongs to the handshake; write logs to standard error,
// where kelvane forwards them to its user (log.h writes the structured
// form).

#include <functional>
#include <memory>
#include <string>

#include "sdk/import.h"

namespace kelvane::sdk::serve {

struct Options {
  // NewImport makes a new, unconfigured import; required.
  std::function<std::shared_ptr<Import>()> NewImport;
  // Network is where to listen: "unix" (a socket in a new private
  // directory, the default) or "tcp" (127.0.0.1, a port in the range that
  // kelvane gives in PLUGIN_MIN_PORT and PLUGIN_MAX_PORT).
  std::string Network = "unix";
};

// Serve runs the plugin and returns the program's exit code: 0 after a
// clean shutdown, 1 when the program was not started by kelvane or cannot
// listen (with a message on standard error).
int Serve(const Options& options);

}  // namespace kelvane::sdk::serve

#endif  // KELVANE_SDK_SERVE_SERVE_H_
