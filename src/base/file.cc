#include "base/file.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>

#include "base/internal/write_file.h"
#include "base/path.h"
#include "base/text.h"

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

namespace {

class ChangedError final : public ErrorBase {
 public:
  explicit ChangedError(const std::string& path) : msg_(path + " changed since it was read") {}
  std::string Message() const override { return msg_; }

 private:
  std::string msg_;
};

}  // namespace

bool Changed(const Error& err) { return err.As<ChangedError>() != nullptr; }

Result<File> File::Open(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return SystemError("open", path, errno);
  return File(fd, path);
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0 && owned_) ::close(fd_);
    fd_ = other.fd_;
    owned_ = other.owned_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
  }
  return *this;
}

File::~File() {
  if (fd_ >= 0 && owned_) ::close(fd_);
}

Result<std::string> File::ReadAll(size_t limit) {
  std::string data;
  struct stat st;
  if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    data.reserve(std::min(static_cast<size_t>(st.st_size), limit));
  }
  char buf[1 << 16];
  while (true) {
    ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return SystemError("read", path_, errno);
    }
    if (n == 0) break;
    if (static_cast<size_t>(n) > limit - data.size()) {
      return Error::Make<FileError>("read " + path_ + ": file too large: the limit is " + text::SizeText(limit), EFBIG);
    }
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

// Fd is an open descriptor, closed when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }

  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // close closes the descriptor and returns errno, or 0.
  int close() {
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

// SignalsHeld holds back SIGINT, SIGTERM and SIGHUP while it lives. One that
// arrives meanwhile is delivered as it ends, and its default action then
// ends the process: after a temporary file is renamed or removed, never
// between.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t ending;
    sigemptyset(&ending);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ending, sig);
    ::pthread_sigmask(SIG_BLOCK, &ending, &old_);
  }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
  ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

// TempName is the name of a temporary file, removed when it goes out of
// scope unless it was renamed (and cleared) first.
struct TempName {
  TempName() = default;
  TempName(const TempName&) = delete;
  TempName& operator=(const TempName&) = delete;
  ~TempName() {
    if (!path.empty()) ::unlink(path.c_str());
  }
  std::string path;
};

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

// parentOf is the directory of p as written. Unlike path::Dir it does
// not resolve ".." lexically, which would be wrong after a symbolic link.
std::string parentOf(const std::string& p) {
  const size_t slash = p.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : p.substr(0, slash);
}

// followLinks resolves the symbolic links that path ends in, as open does;
// the result need not exist.
Result<std::string> followLinks(const std::string& path) {
  std::string p = path;
  for (int hops = 0; hops < 40; ++hops) {
    char buf[PATH_MAX + 1];
    const ssize_t n = ::readlink(p.c_str(), buf, sizeof buf);
    if (n < 0) return p;  // not a link, or missing: open tells
    if (static_cast<size_t>(n) == sizeof buf) return SystemError("open", path, ENAMETOOLONG);
    const std::string link(buf, static_cast<size_t>(n));
    p = link.starts_with('/') ? link : parentOf(p) + "/" + link;
  }
  return SystemError("open", path, ELOOP);
}

// freshName gives *name a hidden name beside target that make accepts:
// make returns false, with errno set, when it cannot use the name. The
// result is 0 or the errno of the last failure.
template <class Make>
int freshName(const std::string& target, std::string* name, Make make) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0;; ++attempt) {
    *name = parentOf(target) + "/." + path::Base(target) + "." + std::to_string(::getpid()) + "." +
            std::to_string(counter++) + ".tmp";
    if (make(name->c_str())) return 0;
    if (errno != EEXIST || attempt == 100) {
      const int err = errno;
      name->clear();
      return err;
    }
  }
}

// unnamedFilesUsable reports whether an unnamed file can be given a name:
// that goes through /proc/self/fd.
bool unnamedFilesUsable() {
  static const bool usable = ::access("/proc/self/fd", X_OK) == 0;
  return usable;
}

// rewriteInPlace writes data over the open regular file fd and cuts it to
// that length. The room is taken first, so that a full disk refuses the
// write before the old text is touched, and the ending signals are held
// while the text changes, so that a ^C cannot leave a mix of old and new;
// a crash still can.
Error rewriteInPlace(int fd, const std::string& path, std::string_view data) {
  // A file system that cannot reserve room fails otherwise, and the write
  // goes on.
  if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(data.size())) != 0 &&
      (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) {
    return SystemError("write", path, errno);
  }
  {
    SignalsHeld held;
    if (int err = writeAll(fd, data)) return SystemError("write", path, err);
    if (::ftruncate(fd, static_cast<off_t>(data.size())) != 0) return SystemError("truncate", path, errno);
  }
  if (::fsync(fd) != 0) return SystemError("sync", path, errno);
  return Error();
}

// checkUnchanged tells whether target, the file at path after its
// symbolic links, is still the file whose status was *was and still holds
// u.text: null when it is, a ChangedError when it is not.
Error checkUnchanged(const std::string& path, const std::string& target, const struct stat& was,
                     const internal::Unchanged& u) {
  if (u.beforeCheck) u.beforeCheck();
  Fd fd(::open(target.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC));
  if (!fd.ok()) {
    if (errno == ENOENT) return Error::Make<ChangedError>(path);
    return SystemError("open", path, errno);
  }
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return SystemError("stat", path, errno);
  if (st.st_dev != was.st_dev || st.st_ino != was.st_ino || st.st_size != static_cast<off_t>(u.text.size())) {
    return Error::Make<ChangedError>(path);
  }
  std::string_view rest = u.text;
  char buf[1 << 16];
  while (true) {
    // One byte more than is left, so that text added at the end shows.
    const ssize_t n = ::read(fd.get(), buf, std::min(sizeof buf, rest.size() + 1));
    if (n < 0) {
      if (errno == EINTR) continue;
      return SystemError("read", path, errno);
    }
    if (n == 0) break;
    const auto got = static_cast<size_t>(n);
    if (got > rest.size() || std::memcmp(buf, rest.data(), got) != 0) return Error::Make<ChangedError>(path);
    rest.remove_prefix(got);
  }
  if (!rest.empty()) return Error::Make<ChangedError>(path);
  return Error();
}

// replace puts a new file with data in place of target, the file at path
// after its symbolic links, whose status is *old (nullptr when it does not
// exist yet). The new file is written beside it, flushed, and renamed over
// it, when unchanged is set only if the old file is unchanged then. It is
// false, with nothing done, when the new file cannot get the owner and
// group of the old one.
Result<bool> replace(const std::string& path, const std::string& target, const struct stat* old,
                     std::string_view data, mode_t perm, internal::Temporary how,
                     const internal::Unchanged* unchanged) {
  const std::string dir = parentOf(target);
  const mode_t createMode = old != nullptr ? 0600 : perm;
  // Destroyed in reverse: the descriptor is closed, an abandoned name
  // removed, and only then are the signals let through.
  std::optional<SignalsHeld> held;
  TempName name;
  Fd fd;
  if (how == internal::Temporary::unnamed && unnamedFilesUsable()) {
    fd.reset(::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, createMode));
    if (!fd.ok() && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      return SystemError("open", path, errno);
    }
  }
  if (!fd.ok()) {
    // The file system has no unnamed files: the new file has a name for its
    // whole life, so nothing may end the process until it is gone.
    held.emplace();
    const int err = freshName(target, &name.path, [&](const char* n) {
      fd.reset(::open(n, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createMode));
      return fd.ok();
    });
    if (err != 0) return SystemError("open", path, err);
  }
  if (old != nullptr) {
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) return SystemError("stat", path, errno);
    if ((st.st_uid != old->st_uid || st.st_gid != old->st_gid) &&
        ::fchown(fd.get(), old->st_uid, old->st_gid) != 0) {
      if (errno == EPERM) return false;
      return SystemError("chown", path, errno);
    }
    // After fchown, which may clear the set-id bits.
    if (::fchmod(fd.get(), old->st_mode & 07777) != 0) return SystemError("chmod", path, errno);
  }
  if (int err = writeAll(fd.get(), data)) return SystemError("write", path, err);
  if (::fsync(fd.get()) != 0) return SystemError("sync", path, errno);
  // As late as can be: from here to the rename the old file is not read.
  if (unchanged != nullptr) {
    if (Error err = checkUnchanged(path, target, *old, *unchanged)) return err;
  }
  if (name.path.empty()) {
    // The unnamed file gets its name at the last moment; no ending signal
    // may come between that and the rename.
    held.emplace();
    const std::string self = "/proc/self/fd/" + std::to_string(fd.get());
    const int err = freshName(target, &name.path, [&](const char* n) {
      return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, n, AT_SYMLINK_FOLLOW) == 0;
    });
    if (err != 0) return SystemError("link", path, err);
  }
  if (int err = fd.close()) return SystemError("close", path, err);
  if (::rename(name.path.c_str(), target.c_str()) != 0) return SystemError("rename", path, errno);
  name.path.clear();
  held.reset();
  // Make the rename itself durable; a failure here loses nothing.
  Fd d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (d.ok()) (void)::fsync(d.get());
  return true;
}

}  // namespace

namespace internal {

Error WriteFile(const std::string& path, std::string_view data, mode_t perm, Temporary how,
                const Unchanged* unchanged) {
  Result<std::string> target = followLinks(path);
  if (!target.ok()) return target.error();
  // The file is opened for writing as a plain write would, so that one the
  // user may not write is refused before anything happens.
  Fd cur(::open(target->c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
  if (!cur.ok() && errno != ENOENT) return SystemError("open", path, errno);
  if (!cur.ok() && unchanged != nullptr) return Error::Make<ChangedError>(path);
  struct stat st;
  if (cur.ok() && ::fstat(cur.get(), &st) != 0) return SystemError("stat", path, errno);
  if (cur.ok() && !S_ISREG(st.st_mode)) {
    // A device or pipe cannot be replaced; it is written to.
    if (int err = writeAll(cur.get(), data)) return SystemError("write", path, err);
    return Error();
  }
  // A new file would split a file that has several names, so such a
  // file is rewritten where it is, as is one whose owner cannot be kept.
  auto inPlace = [&]() -> Error {
    if (unchanged != nullptr) {
      if (Error err = checkUnchanged(path, *target, st, *unchanged)) return err;
    }
    return rewriteInPlace(cur.get(), path, data);
  };
  if (cur.ok() && st.st_nlink > 1) return inPlace();
  Result<bool> replaced = replace(path, *target, cur.ok() ? &st : nullptr, data, perm, how, unchanged);
  if (!replaced.ok()) return replaced.error();
  if (!*replaced) return inPlace();
  return Error();
}

}  // namespace internal

Error WriteFileAtomic(const std::string& path, std::string_view data, mode_t perm) {
  return internal::WriteFile(path, data, perm, internal::Temporary::unnamed);
}

Error ReplaceFileIfUnchanged(const std::string& path, std::string_view old, std::string_view data) {
  const internal::Unchanged unchanged{.text = old, .beforeCheck = nullptr};
  return internal::WriteFile(path, data, 0644, internal::Temporary::unnamed, &unchanged);
}

}  // namespace kelvane::file
