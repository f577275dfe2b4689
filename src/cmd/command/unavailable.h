#ifndef KELVANE_CMD_COMMAND_UNAVAILABLE_H_
#define KELVANE_CMD_COMMAND_UNAVAILABLE_H_

#include <string_view>

#include "cmd/command/meta.h"

namespace kelvane::command {

// NotAvailable reports that a command exists in the table but is not part
// of this build yet, and returns exit code 1.
int NotAvailable(Meta& meta, std::string_view name);

}  // namespace kelvane::command

#endif  // KELVANE_CMD_COMMAND_UNAVAILABLE_H_
