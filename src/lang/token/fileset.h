#ifndef KELVANE_LANG_TOKEN_FILESET_H_
#define KELVANE_LANG_TOKEN_FILESET_H_

#include <atomic>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include "lang/token/file.h"
#include "lang/token/position.h"

namespace kelvane::token {

// FileSet hands out disjoint Pos ranges to the files added to it and
// expands a Pos back into a Position. Thread-safe: one reader/writer lock
// guards the file list, the lookup cache and the files' growing tables.
class FileSet {
 public:
  FileSet() = default;
  FileSet(const FileSet&) = delete;
  FileSet& operator=(const FileSet&) = delete;

  Pos Base() const;
  // AddFile adds a file of size bytes at base (negative: the set's current
  // base). The File lives as long as the set.
  File* AddFile(std::string filename, Pos base, int64_t size);
  // Iterate calls f with each file in order until it returns false.
  void Iterate(const std::function<bool(File*)>& f) const;
  // FileOf returns the file whose range holds p, or nullptr.
  File* FileOf(Pos p) const;
  Position PositionFor(Pos p, bool adjusted) const;
  Position PositionOf(Pos p) const { return PositionFor(p, true); }

 private:
  friend class File;
  mutable std::shared_mutex mu_;
  Pos base_ = 1;
  std::vector<std::unique_ptr<File>> files_;
  mutable std::atomic<File*> last_ = nullptr;
};

// Fatal stops the process with msg: for broken invariants that no user
// input reaches.
[[noreturn]] void Fatal(const char* msg);

}  // namespace kelvane::token

#endif  // KELVANE_LANG_TOKEN_FILESET_H_
