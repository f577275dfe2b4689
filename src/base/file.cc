#include "base/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "base/path.h"

namespace kelvane::file {

Error SystemError(const char* op, const std::string& path, int err) {
  std::string reason = std::strerror(err);
  if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(reason[0]));
  return Error::Make<FileError>(std::string(op) + " " + path + ": " + reason, err);
}

bool NotFound(const Error& err) {
  const auto* f = err.As<FileError>();
  return f != nullptr && f->errnum() == ENOENT;
}

Result<File> File::Open(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return SystemError("open", path, errno);
  return File(fd, path);
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
  }
  return *this;
}

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

Result<std::string> File::ReadAll() {
  std::string data;
  struct stat st;
  if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    data.reserve(static_cast<size_t>(st.st_size));
  }
  char buf[1 << 16];
  while (true) {
    ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return SystemError("read", path_, errno);
    }
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  return data;
}

Result<std::string> ReadFile(const std::string& path) {
  Result<File> f = File::Open(path);
  if (!f.ok()) return f.error();
  return f->ReadAll();
}

namespace {

// writeAll writes data to fd, resuming after partial writes.
int writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

}  // namespace

Error WriteFileAtomic(const std::string& path, std::string_view data, mode_t perm) {
  std::string target = path;
  struct stat lst;
  if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      target = real;
      std::free(real);
    }
  }
  struct stat st;
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    // A device or pipe cannot be replaced; it is written to.
    int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return SystemError("open", path, errno);
    const int err = writeAll(fd, data);
    ::close(fd);
    return err != 0 ? SystemError("write", path, err) : Error();
  }

  static std::atomic<unsigned> counter{0};
  std::string tmp;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    tmp = path::Join(path::Dir(target), "." + path::Base(target) + "." +
                                            std::to_string(::getpid()) + "." +
                                            std::to_string(counter++) + ".tmp");
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : perm);
    if (fd < 0 && (errno != EEXIST || attempt == 100)) return SystemError("open", tmp, errno);
  }
  auto abandon = [&](const char* op, const std::string& what, int err) {
    if (fd >= 0) ::close(fd);
    ::unlink(tmp.c_str());
    return SystemError(op, what, err);
  };
  if (exists) {
    if (::fchmod(fd, st.st_mode & 07777) != 0) return abandon("chmod", tmp, errno);
    (void)!::fchown(fd, st.st_uid, st.st_gid);  // keeps the owner where allowed
  }
  if (int err = writeAll(fd, data)) return abandon("write", tmp, err);
  if (::fsync(fd) != 0) return abandon("sync", tmp, errno);
  const int closed = ::close(fd);
  fd = -1;
  if (closed != 0) return abandon("close", tmp, errno);
  if (::rename(tmp.c_str(), target.c_str()) != 0) return abandon("rename", target, errno);
  // Make the rename itself durable; a failure here loses nothing.
  int dir = ::open(path::Dir(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    (void)::fsync(dir);
    ::close(dir);
  }
  return Error();
}

}  // namespace kelvane::file
