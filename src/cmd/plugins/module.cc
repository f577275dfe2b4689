// The entry point of the plugin support library, which the program loads
// with dlopen when a configuration first names a plugin
// (cmd/config/plugin_loader.cc).

#include "cmd/plugins/host.h"

extern "C" __attribute__((visibility("default"))) kelvane::engine::PluginHost* kelvane_plugins_new_host() {
  // The host lives as long as the program: the library is never unloaded.
  static const std::shared_ptr<kelvane::engine::PluginHost> host = kelvane::plugins::NewHost();
  return host.get();
}
