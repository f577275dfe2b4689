#ifndef KELVANE_BASE_INTERNAL_WRITE_FILE_H_
#define KELVANE_BASE_INTERNAL_WRITE_FILE_H_

// WriteFileAtomic with a choice of how its new file is made, so that tests
// reach the way taken on file systems without unnamed files.

#include <sys/types.h>

#include <string>
#include <string_view>

#include "base/error.h"

namespace kelvane::file::internal {

enum class Temporary {
  unnamed,  // unnamed until complete, where the file system allows
  named,    // named from the start, with the ending signals held meanwhile
};

Error WriteFile(const std::string& path, std::string_view data, mode_t perm, Temporary how);

}  // namespace kelvane::file::internal

#endif  // KELVANE_BASE_INTERNAL_WRITE_FILE_H_
