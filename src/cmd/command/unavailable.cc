/*
 * Answers for a command this build lacks: an error message, then exit code 1.
 */
#include "cmd/command/unavailable.h"

#include <string>

namespace kelvane::command {

int NotAvailable(Meta& meta, std::string_view name) {
  meta.ui->Error("The " + std::string(name) + " command is not available in this build.");
  return 1;
}

}  // namespace kelvane::command
