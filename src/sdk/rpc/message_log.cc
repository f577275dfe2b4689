#include "sdk/rpc/message_log.h"

#include <google/protobuf/stubs/logging.h>

#include <mutex>
#include <string>

namespace kelvane::sdk::rpc {
namespace {

void drop(google::protobuf::LogLevel, const char*, int, const std::string&) {}

}  // namespace

void SilenceMessageLog() {
  static std::once_flag once;
  std::call_once(once, [] { google::protobuf::SetLogHandler(&drop); });
}

}  // namespace kelvane::sdk::rpc
