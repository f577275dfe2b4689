#ifndef KELVANE_CMD_CONFIG_PLUGIN_HOST_H_
#define KELVANE_CMD_CONFIG_PLUGIN_HOST_H_

// The plugin host of kelvane's commands: plugin imports run as child
// processes started by the launcher, with the import protocol's handshake
// and logs on standard error.

#include <memory>

#include "engine/plugin_host.h"

namespace kelvane::config {

std::shared_ptr<engine::PluginHost> NewPluginHost();

}  // namespace kelvane::config

#endif  // KELVANE_CMD_CONFIG_PLUGIN_HOST_H_
