#ifndef KELVANE_CMD_PLUGINS_HOST_H_
#define KELVANE_CMD_PLUGINS_HOST_H_

// The plugin host of kelvane's commands: plugin imports run as child
// processes started by the launcher, with the import protocol's handshake
// and logs on standard error. The program loads it from the plugin support
// library when a configuration first names a plugin (loader.h), so that a
// run without plugins never loads the RPC framework; tests link it.

#include <memory>

#include "engine/plugin_host.h"

namespace kelvane::plugins {

std::shared_ptr<engine::PluginHost> NewHost();

}  // namespace kelvane::plugins

#endif  // KELVANE_CMD_PLUGINS_HOST_H_
