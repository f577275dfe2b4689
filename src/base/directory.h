#ifndef KELVANE_BASE_DIRECTORY_H_
#define KELVANE_BASE_DIRECTORY_H_

// Directory is a path opened once to learn whether it is a directory, and
// the list of its entries read from that same descriptor:
//
//   Result<std::optional<file::Directory>> d = file::Directory::Open(path);
//   if (!d.ok()) return d.error();          // "open <path>: <reason>"
//   if (!*d) ...                            // path is not a directory
//   Result<std::vector<file::DirEntry>> entries = std::move(**d).Entries();

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"

namespace kelvane::file {

struct DirEntry {
  std::string Name;
  bool Dir = false;  // the entry itself is a directory, not what a symbolic link names
};

class Directory {
 public:
  // Open opens path and keeps it open when it is a directory; for anything
  // else it is closed again and the result holds no directory. Errors read
  // "open <path>: <reason>" or "stat <path>: <reason>" (NotFound tells a
  // missing path).
  static Result<std::optional<Directory>> Open(const std::string& path);

  Directory(Directory&& o) noexcept : fd_(std::exchange(o.fd_, -1)), path_(std::move(o.path_)) {}
  Directory& operator=(Directory&& o) noexcept;
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;
  ~Directory();

  // Entries lists the entries, without "." and "..", in the order the
  // system gives them, and closes the directory. Errors read
  // "readdirent <path>: <reason>" or "lstat <path>/<name>: <reason>".
  Result<std::vector<DirEntry>> Entries() &&;

 private:
  Directory(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

  int fd_;
  std::string path_;
};

}  // namespace kelvane::file

#endif  // KELVANE_BASE_DIRECTORY_H_
