#ifndef KELVANE_SDK_RPC_MESSAGE_LOG_H_
#define KELVANE_SDK_RPC_MESSAGE_LOG_H_

// The message library writes its own complaints (a string that is not
// UTF-8, a message nested too deeply) to standard error. The plugin
// protocol reports every fault it meets as an error of its own, so those
// lines are only noise, and they would land amid kelvane's output.

namespace kelvane::sdk::rpc {

// SilenceMessageLog drops the message library's log lines from now on. It
// is called where plugins are first talked to, so that runs without
// plugins do not pay for it; calls after the first do nothing.
void SilenceMessageLog();

}  // namespace kelvane::sdk::rpc

#endif  // KELVANE_SDK_RPC_MESSAGE_LOG_H_
