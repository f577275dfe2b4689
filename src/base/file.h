#ifndef KELVANE_BASE_FILE_H_
#define KELVANE_BASE_FILE_H_

#include <sys/types.h>

#include <string>
#include <string_view>

#include "base/error.h"

namespace kelvane::file {

// kMaxRead is the most a whole-file read takes in, from a regular file or
// a stream alike.
inline constexpr size_t kMaxRead = size_t{1} << 30;

// ReadFile reads a whole file of at most kMaxRead bytes. Errors read
// "open <path>: <reason>" or "read <path>: <reason>" with the system's
// reason in lower case.
Result<std::string> ReadFile(const std::string& path);

// File is an open file for reading, closed when it goes out of scope.
class File {
 public:
  // Open opens path for reading; errors read "open <path>: <reason>".
  static Result<File> Open(const std::string& path);
  // Stdin is standard input, named "/dev/stdin"; it stays open.
  static File Stdin() { return File(0, "/dev/stdin", false); }

  File(File&& other) noexcept : fd_(other.fd_), owned_(other.owned_), path_(std::move(other.path_)) {
    other.fd_ = -1;
  }
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  int fd() const { return fd_; }

  // ReadAll reads from the current position to the end, at most limit
  // bytes; errors read "read <path>: <reason>", and past the limit
  // "read <path>: file too large: the limit is <limit>".
  Result<std::string> ReadAll(size_t limit = kMaxRead);

 private:
  File(int fd, std::string path, bool owned = true) : fd_(fd), owned_(owned), path_(std::move(path)) {}

  int fd_;
  bool owned_;
  std::string path_;
};

// WriteFileAtomic replaces the file at path with data, so that nobody
// ever sees a part of it. It is refused, as a plain write would be, when
// the file may not be written. The data goes to a new file in the same
// directory that has no name until it is complete and flushed to disk; it
// is then named and renamed over path, with SIGINT, SIGTERM and SIGHUP held
// back so that no temporary file is left (on file systems without unnamed
// files the signals are held while the new file exists). An existing file
// keeps its owner, group and permission bits; a symbolic link is followed
// and its target replaced. A file with several hard links, or whose owner
// or group the process cannot give to a new file, is instead rewritten
// where it is: all its names see the new text, but a crash can leave it
// half written. A device or pipe is written to. A new file gets perm, less
// the umask. On failure path is untouched, but for a rewrite in place that
// failed midway. Errors read "<op> <path>: <reason>" and name path.
Error WriteFileAtomic(const std::string& path, std::string_view data, mode_t perm = 0644);

// ReplaceFileIfUnchanged is WriteFileAtomic for an existing file whose
// text was read as old: it replaces the file only if it is still the file
// that was read and still holds old, compared byte for byte once the new
// text is ready, just before it takes the old one's place. Otherwise
// nothing changes and the error, "<path> changed since it was read", is
// one that Changed tells apart. A device or pipe is written to unchecked.
Error ReplaceFileIfUnchanged(const std::string& path, std::string_view old, std::string_view data);

// Changed reports whether err is ReplaceFileIfUnchanged's refusal of a
// file that changed.
bool Changed(const Error& err);

// SystemError is "<op> <path>: <reason of errno>", a FileError.
Error SystemError(const char* op, const std::string& path, int err);

// FileError is a failed file operation with its errno.
class FileError final : public ErrorBase {
 public:
  FileError(std::string msg, int err) : msg_(std::move(msg)), err_(err) {}
  std::string Message() const override { return msg_; }
  int errnum() const { return err_; }

 private:
  std::string msg_;
  int err_;
};

// NotFound reports whether err says that a file does not exist.
bool NotFound(const Error& err);

}  // namespace kelvane::file

#endif  // KELVANE_BASE_FILE_H_
