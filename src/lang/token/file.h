#ifndef KELVANE_LANG_TOKEN_FILE_H_
#define KELVANE_LANG_TOKEN_FILE_H_

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lang/token/position.h"

namespace kelvane::token {

class FileSet;

// File is one source file inside a FileSet. Its line and directive tables
// grow while the file is scanned, under the set's lock; positions are
// expanded without the lock once the scan has finished.
class File {
 public:
  const std::string& Name() const { return name_; }
  Pos Base() const { return base_; }
  int64_t Size() const { return size_; }

  int LineCount() const;
  // AddLine records a line start if it is past the last one and inside
  // the file; otherwise it does nothing.
  void AddLine(int64_t offset);
  // AddLineInfo records a line directive taking effect at offset.
  void AddLineInfo(int64_t offset, std::string filename, int line);
  // MergeLine joins line with the next one.
  void MergeLine(int line);
  bool SetLines(std::vector<int64_t> lines);
  void SetLinesForContent(std::string_view content);

  // PosOf is the Pos of a byte offset.
  Pos PosOf(int64_t offset) const {
    if (offset > size_) illegalOffset();
    return base_ + offset;
  }
  int64_t Offset(Pos p) const;
  Position PositionFor(Pos p, bool adjusted) const;
  Position PositionOf(Pos p) const { return PositionFor(p, true); }
  int Line(Pos p) const;  // PositionOf(p).Line, without building a Position

 private:
  friend class FileSet;
  struct lineInfo {
    int64_t Offset;
    std::string Filename;
    int Line;
  };
  File(FileSet* set, std::string name, Pos base, int64_t size);
  [[noreturn]] static void illegalOffset();
  // lineIndex is the index of the last line start <= offset, or -1.
  int lineIndex(int64_t offset) const;
  // expand finds the line, the column and the directive in effect.
  void expand(int64_t offset, bool adjusted, int& line, int& column, const lineInfo*& info) const;

  FileSet* set_;
  std::string name_;
  Pos base_;
  int64_t size_;
  std::vector<int64_t> lines_;
  std::vector<lineInfo> infos_;
  // hint_ is the index of the line found last. Positions are mostly
  // expanded in source order, so it usually spares the search; a stale
  // value (it is shared by all readers) only costs the search.
  mutable std::atomic<int> hint_{0};
};

}  // namespace kelvane::token

#endif  // KELVANE_LANG_TOKEN_FILE_H_
