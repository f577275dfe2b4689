#ifndef KELVANE_CMD_CONFIG_GLOBAL_FLAG_H_
#define KELVANE_CMD_CONFIG_GLOBAL_FLAG_H_

// GlobalFlag is the value of -global key=value: the value is JSON when it
// looks like a number, a string, a list or a map, and text otherwise.

#include <map>
#include <string>

#include "cmd/flag/flag.h"
#include "sdk/host_value.h"

namespace kelvane::config {

class GlobalFlag final : public flag::Value {
 public:
  std::string String() const override { return ""; }
  Error Set(std::string_view text) override;

  std::map<std::string, sdk::HostValue> values;
};

}  // namespace kelvane::config

#endif  // KELVANE_CMD_CONFIG_GLOBAL_FLAG_H_
