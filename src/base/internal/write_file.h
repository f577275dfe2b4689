#ifndef KELVANE_BASE_INTERNAL_WRITE_FILE_H_
#define KELVANE_BASE_INTERNAL_WRITE_FILE_H_

// WriteFileAtomic and ReplaceFileIfUnchanged with a choice of how the new
// file is made, so that tests reach the way taken on file systems without
// unnamed files, and with a hook where tests change the file meanwhile.

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace kelvane::file::internal {

enum class Temporary {
  unnamed,  // unnamed until complete, where the file system allows
  named,    // named from the start, with the ending signals held meanwhile
};

// Unchanged asks WriteFile to replace the file only if it still holds
// text, as ReplaceFileIfUnchanged does; beforeCheck, when set, runs just
// before the file is compared.
struct Unchanged {
  std::string_view text;
  std::function<void()> beforeCheck;
};

Error WriteFile(const std::string& path, std::string_view data, mode_t perm, Temporary how,
                const Unchanged* unchanged = nullptr);

}  // namespace kelvane::file::internal

#endif  // KELVANE_BASE_INTERNAL_WRITE_FILE_H_
