#ifndef KELVANE_BASE_FILE_H_
#define KELVANE_BASE_FILE_H_

#include <string>

#include "base/error.h"

namespace kelvane::file {

// ReadFile reads a whole file. Errors read "open <path>: <reason>" or
// "read <path>: <reason>" with the system's reason in lower case.
Result<std::string> ReadFile(const std::string& path);

// SystemError is "<op> <path>: <reason of errno>".
Error SystemError(const char* op, const std::string& path, int err);

}  // namespace kelvane::file

#endif  // KELVANE_BASE_FILE_H_
