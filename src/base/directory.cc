#include "base/directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "base/file.h"
#include "base/path.h"

namespace kelvane::file {

Result<std::optional<Directory>> Directory::Open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return SystemError("open", path, errno);
  Directory d(fd, path);
  struct stat st;
  if (::fstat(fd, &st) != 0) return SystemError("stat", path, errno);
  if (!S_ISDIR(st.st_mode)) return std::optional<Directory>();
  return std::optional<Directory>(std::move(d));
}

Directory& Directory::operator=(Directory&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(o.fd_, -1);
    path_ = std::move(o.path_);
  }
  return *this;
}

Directory::~Directory() {
  if (fd_ >= 0) ::close(fd_);
}

Result<std::vector<DirEntry>> Directory::Entries() && {
  DIR* d = ::fdopendir(fd_);
  if (d == nullptr) return SystemError("readdirent", path_, errno);
  fd_ = -1;  // closedir closes it
  std::vector<DirEntry> out;
  while (true) {
    errno = 0;
    struct dirent* e = ::readdir(d);
    if (e == nullptr) {
      const int err = errno;
      ::closedir(d);
      if (err != 0) return SystemError("readdirent", path_, err);
      return out;
    }
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    DirEntry de{.Name = std::string(name), .Dir = e->d_type == DT_DIR};
    if (e->d_type == DT_UNKNOWN) {
      struct stat st;
      if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        const int err = errno;
        ::closedir(d);
        return SystemError("lstat", path::Join(path_, name), err);
      }
      de.Dir = S_ISDIR(st.st_mode);
    }
    out.push_back(std::move(de));
  }
}

}  // namespace kelvane::file
