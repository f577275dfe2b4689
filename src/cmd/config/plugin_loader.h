#ifndef KELVANE_CMD_CONFIG_PLUGIN_LOADER_H_
#define KELVANE_CMD_CONFIG_PLUGIN_LOADER_H_

// Loading the plugin host on demand. The RPC framework that plugins speak
// is large, and most runs name no plugin: it lives in the plugin support
// library (libkelvane_plugins.so, beside the program or in
// ../lib/kelvane/), which the host of LoadPluginHost loads the first time a
// plugin is about to start.

#include <memory>

#include "engine/plugin_host.h"

namespace kelvane::config {

// LoadPluginHost returns the host of the plugin support library, which it
// loads when the first plugin is about to start. When the library cannot
// be loaded, every plugin's start fails with "cannot load the plugin
// support library: %s".
std::shared_ptr<engine::PluginHost> LoadPluginHost();

}  // namespace kelvane::config

#endif  // KELVANE_CMD_CONFIG_PLUGIN_LOADER_H_
