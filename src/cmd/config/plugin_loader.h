#ifndef KELVANE_CMD_CONFIG_PLUGIN_LOADER_H_
#define KELVANE_CMD_CONFIG_PLUGIN_LOADER_H_

// Loading the plugin host on demand. The RPC framework that plugins speak
// is large, and most runs name no plugin: it lives in the plugin support
// library (libkelvane_plugins.so, beside the program or in
// ../lib/kelvane/), which LoadPluginHost loads the first time a configuration
// names a plugin.

#include <memory>

#include "engine/plugin_host.h"

namespace kelvane::config {

// LoadHost returns the host of the plugin support library. When the
// library cannot be loaded, the host it returns fails every plugin's start
// with "cannot load the plugin support library: %s".
std::shared_ptr<engine::PluginHost> LoadPluginHost();

}  // namespace kelvane::config

#endif  // KELVANE_CMD_CONFIG_PLUGIN_LOADER_H_
