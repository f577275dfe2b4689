#ifndef KELVANE_SDK_RPC_SERVE_H_
#define KELVANE_SDK_RPC_SERVE_H_

// What kelvane and its import plugins agree on before they speak: the
// handshake's versions and cookie, and the names under which a plugin
// serves its objects.

#include <string_view>

namespace kelvane::sdk::rpc {

// The version of the handshake itself, the first field of the line.
inline constexpr int kCoreProtocolVersion = 1;
// The version of the import protocol, the second field of the line.
inline constexpr int kProtocolVersion = 1;

// kelvane puts the cookie in the plugin's environment; a plugin that does
// not find it there was not started by kelvane and refuses to serve. The
// cookie proves nothing beyond that: it is no secret.
inline constexpr std::string_view kMagicCookieKey = "KELVANE_PLUGIN_MAGIC_COOKIE";
inline constexpr std::string_view kMagicCookieValue =
    "f7b746fe8ed2ba7b9d234e7afe41f3147c825cdeb9d4c46b0f40dfdf108603d5";

// The one kind of object an import plugin serves.
inline constexpr std::string_view kImportPluginName = "import";
// The service name kelvane asks the health service about.
inline constexpr std::string_view kHealthServiceName = "plugin";

}  // namespace kelvane::sdk::rpc

#endif  // KELVANE_SDK_RPC_SERVE_H_
