#ifndef KELVANE_LAUNCHER_INTERNAL_MESSAGES_H_
#define KELVANE_LAUNCHER_INTERNAL_MESSAGES_H_

// The launcher's fixed texts: errors that reach the user and the messages
// of its own log lines. Keep them byte for byte. Text that comes from a
// plugin is shown with its control characters escaped.

#include <string>
#include <string_view>

#include "absl/strings/str_format.h"
#include "base/text.h"

namespace kelvane::launcher::internal::msg {

// Handshake.
inline std::string UnrecognizedMessage(std::string_view line) {
  return absl::StrFormat(
      "Unrecognized remote plugin message: %s\n\n"
      "This usually means that the plugin is either invalid or simply\n"
      "needs to be recompiled to support the latest protocol.",
      text::EscapeControls(line));
}
inline std::string CoreVersionParse(std::string_view err) {
  return absl::StrFormat("Error parsing core protocol version: %s", err);
}
inline std::string CoreVersionMismatch(std::string_view plugin, int core) {
  return absl::StrFormat(
      "Incompatible core API version with plugin. Plugin version: %s, Core version: %d\n\n"
      "To fix this, the plugin usually only needs to be recompiled.\n"
      "Please report this to the plugin author.",
      text::EscapeControls(plugin), core);
}
inline std::string ProtocolVersionParse(std::string_view field, std::string_view err) {
  return absl::StrFormat("Error parsing protocol version %s: %s", text::Quote(field), err);
}
inline std::string ProtocolVersionMismatch(long long plugin, std::string_view supported) {
  return absl::StrFormat("Incompatible API version with plugin. Plugin version: %d, Client versions: %s",
                         plugin, supported);
}
inline std::string UnknownAddressType(std::string_view network) {
  return absl::StrFormat("Unknown address type: %s", text::EscapeControls(network));
}
inline std::string UnsupportedProtocol(std::string_view protocol, std::string_view allowed) {
  return absl::StrFormat("Unsupported plugin protocol %s. Supported: %s", text::Quote(protocol), allowed);
}
inline std::string ServerCert(std::string_view err) {
  return absl::StrFormat("error parsing server cert: %s", err);
}

// Decimal integers, worded as the handshake's messages expect.
inline std::string AtoiSyntax(std::string_view s) {
  return absl::StrFormat("strconv.Atoi: parsing %s: invalid syntax", text::Quote(s));
}
inline std::string AtoiRange(std::string_view s) {
  return absl::StrFormat("strconv.Atoi: parsing %s: value out of range", text::Quote(s));
}

// TCP addresses. An empty address is not named.
inline std::string AddressError(std::string_view addr, std::string_view what) {
  if (addr.empty()) return std::string(what);
  return absl::StrFormat("address %s: %s", text::EscapeControls(addr), what);
}
// An address with a NUL byte, which would cut it short further on.
inline std::string AddressNul(std::string_view addr) {
  return absl::StrFormat("plugin address %s holds a NUL byte", text::Quote(addr));
}
inline std::string SocketPathNul(std::string_view path) {
  return absl::StrFormat("plugin socket path %s holds a NUL byte", text::Quote(path));
}
inline constexpr std::string_view kMissingPort = "missing port in address";
inline constexpr std::string_view kTooManyColons = "too many colons in address";
inline constexpr std::string_view kMissingBracket = "missing ']' in address";
inline constexpr std::string_view kUnexpectedOpen = "unexpected '[' in address";
inline constexpr std::string_view kUnexpectedClose = "unexpected ']' in address";
inline constexpr std::string_view kInvalidPort = "invalid port";

// Base64.
inline std::string IllegalBase64(size_t offset) {
  // offset counts from zero within the encoded text, skipped line breaks included; when the
  // padding is cut short it equals the text's length.
  return absl::StrFormat("illegal base64 data at input byte %d", offset);
}

// Processes.
inline std::string NotFoundInPath(std::string_view name) {
  return absl::StrFormat("exec: %s: executable file not found in $PATH", text::Quote(name));
}
inline constexpr std::string_view kNoCommand = "exec: no command";
inline constexpr std::string_view kEnvNul = "exec: environment variable contains NUL";
inline std::string StartFailed(std::string_view path, std::string_view err) {
  return absl::StrFormat("fork/exec %s: %s", path, err);
}
inline std::string PipeFailed(std::string_view err) { return absl::StrFormat("pipe: %s", err); }

// Connecting to a plugin. where is the network and the address, as in
// "unix /tmp/plugin.sock"; both come from the plugin's handshake.
inline std::string ConnectFailed(std::string_view where, std::string_view err) {
  return absl::StrFormat("cannot connect to the plugin at %s: %s", text::EscapeControls(where), err);
}
inline std::string PluginSilent(std::string_view where) {
  return absl::StrFormat("timeout while waiting for the plugin at %s to answer", text::EscapeControls(where));
}
inline std::string NotOurPlugin(std::string_view path, long long pid) {
  return absl::StrFormat(
      "the plugin's handshake names the socket %s, which process %d serves: "
      "kelvane did not start that process",
      text::EscapeControls(path), pid);
}
inline std::string NotLoopback(std::string_view address) {
  return absl::StrFormat(
      "the plugin's handshake names the address %s, which is not on the loopback: "
      "kelvane reaches plugins on this machine only",
      text::EscapeControls(address));
}

// Log forwarding.
inline constexpr std::string_view kReadingStderr = "reading plugin stderr";

}  // namespace kelvane::launcher::internal::msg

#endif  // KELVANE_LAUNCHER_INTERNAL_MESSAGES_H_
