/*
 * Turns a single integer position into a file, line and column. A set gives each added file its
 * own ascending range; FileOf finds the file for a position, and File::expand maps the offset
 * through the line table and, if asked, the line directives. Changes to these tables take the
 * set's lock, but expansion reads them without it, so a file's tables must be complete before its
 * positions are expanded.
 */
#include "lang/token/fileset.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>

namespace kelvane::token {

void Fatal(const char* msg) {
  std::fprintf(stderr, "kelvane: internal error: %s\n", msg);
  std::abort();
}

namespace {

// searchLast returns the index of the last element <= key, or -1.
template <class V, class Key>
int searchLast(const V& v, int64_t x, Key key) {
  // Needs ascending keys. The iterator stops at the first key above x, one past the wanted
  // element: keys 0, 5, 10 with x = 7 stop at index 2 and give 1.
  auto it = std::upper_bound(v.begin(), v.end(), x,
                             [&](int64_t a, const auto& e) { return a < key(e); });
  return static_cast<int>(it - v.begin()) - 1;
}

}  // namespace

File::File(FileSet* set, std::string name, Pos base, int64_t size)
    : set_(set), name_(std::move(name)), base_(base), size_(size), lines_{0} {}

int File::LineCount() const {
  std::shared_lock l(set_->mu_);
  return static_cast<int>(lines_.size());
}

void File::AddLine(int64_t offset) {
  std::unique_lock l(set_->mu_);
  if (offset > lines_.back() && offset < size_) lines_.push_back(offset);
}

void File::AddLineInfo(int64_t offset, std::string filename, int line) {
  std::unique_lock l(set_->mu_);
  if (infos_.empty() || (offset > infos_.back().Offset && offset < size_)) {
    infos_.push_back({offset, std::move(filename), line});
  }
}

void File::MergeLine(int line) {
  if (line < 1) Fatal("illegal line number (line numbering starts at 1)");
  std::unique_lock l(set_->mu_);
  if (line >= static_cast<int>(lines_.size())) Fatal("illegal line number");
  lines_.erase(lines_.begin() + line);
}

bool File::SetLines(std::vector<int64_t> lines) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if ((i > 0 && lines[i] <= lines[i - 1]) || lines[i] >= size_) return false;
  }
  std::unique_lock l(set_->mu_);
  lines_ = std::move(lines);
  return true;
}

void File::SetLinesForContent(std::string_view content) {
  std::vector<int64_t> lines;
  int64_t line = 0;
  for (size_t off = 0; off < content.size(); ++off) {
    // A start waits in line until another byte follows, so a final newline opens no line: "a\nb"
    // gives 0 and 2, "a\n" gives 0 alone.
    if (line >= 0) lines.push_back(line);
    line = -1;
    if (content[off] == '\n') line = static_cast<int64_t>(off) + 1;
  }
  std::unique_lock l(set_->mu_);
  lines_ = std::move(lines);
}

void File::illegalOffset() { Fatal("illegal file offset"); }

int64_t File::Offset(Pos p) const {
  if (p < base_ || p > base_ + size_) Fatal("illegal Pos value");
  return p - base_;
}

int File::lineIndex(int64_t offset) const {
  const int n = static_cast<int>(lines_.size());
  const int h = hint_.load(std::memory_order_relaxed);
  // A hint left over from a longer table fails i < n and falls through to the search.
  for (int i = h; i < n && i <= h + 1; ++i) {  // the hinted line or the next
    if (lines_[i] <= offset && (i + 1 == n || offset < lines_[i + 1])) {
      if (i != h) hint_.store(i, std::memory_order_relaxed);
      return i;
    }
  }
  const int i = searchLast(lines_, offset, [](int64_t v) { return v; });
  if (i >= 0) hint_.store(i, std::memory_order_relaxed);
  return i;
}

void File::expand(int64_t offset, bool adjusted, int& line, int& column,
                  const lineInfo*& info) const {
  line = column = 0;
  info = nullptr;
  int i = lineIndex(offset);
  if (i >= 0) {
    line = i + 1;
    column = static_cast<int>(offset - lines_[i] + 1);
  }
  if (adjusted && !infos_.empty()) {
    int j = searchLast(infos_, offset, [](const lineInfo& li) { return li.Offset; });
    if (j >= 0) {
      info = &infos_[j];
      int k = searchLast(lines_, info->Offset, [](int64_t v) { return v; });
      if (k >= 0) line += info->Line - k - 1;
    }
  }
}

Position File::PositionFor(Pos p, bool adjusted) const {
  if (p == NoPos) return {};
  if (p < base_ || p > base_ + size_) Fatal("illegal Pos value");
  const int64_t offset = p - base_;
  Position pos{"", offset, 0, 0};
  const lineInfo* info;
  expand(offset, adjusted, pos.Line, pos.Column, info);
  pos.Filename = info != nullptr ? info->Filename : name_;
  return pos;
}

int File::Line(Pos p) const {
  if (p == NoPos) return 0;
  if (p < base_ || p > base_ + size_) Fatal("illegal Pos value");
  int line, column;
  const lineInfo* info;
  expand(p - base_, true, line, column, info);
  return line;
}

Pos FileSet::Base() const {
  std::shared_lock l(mu_);
  return base_;
}

File* FileSet::AddFile(std::string filename, Pos base, int64_t size) {
  std::unique_lock l(mu_);
  if (base < 0) base = base_;
  if (base < base_ || size < 0) Fatal("illegal base or size");
  if (base > std::numeric_limits<Pos>::max() - size - 1) {
    Fatal("token.Pos offset overflow (> 2G of source code in file set)");
  }
  files_.push_back(std::unique_ptr<File>(new File(this, std::move(filename), base, size)));
  // The extra one gives the end of the file a Pos of its own: size 10 at base 1 owns 1 to 11, and
  // the next file starts at 12.
  base_ = base + size + 1;
  File* f = files_.back().get();
  last_.store(f, std::memory_order_relaxed);
  return f;
}

void FileSet::Iterate(const std::function<bool(File*)>& f) const {
  for (size_t i = 0;; ++i) {
    File* file = nullptr;
    {
      // The lock is dropped before f runs, so f may itself use the set; a file it adds is visited
      // too.
      std::shared_lock l(mu_);
      if (i < files_.size()) file = files_[i].get();
    }
    if (file == nullptr || !f(file)) return;
  }
}

File* FileSet::FileOf(Pos p) const {
  if (p == NoPos) return nullptr;
  std::shared_lock l(mu_);
  File* last = last_.load(std::memory_order_relaxed);
  if (last && last->base_ <= p && p <= last->base_ + last->size_) return last;
  auto it = std::upper_bound(files_.begin(), files_.end(), p,
                             [](Pos x, const std::unique_ptr<File>& f) { return x < f->base_; });
  if (it == files_.begin()) return nullptr;
  File* f = std::prev(it)->get();
  // A caller may pick a base above the current one and leave a gap, so the candidate's end is
  // checked too.
  if (p > f->base_ + f->size_) return nullptr;
  last_.store(f, std::memory_order_relaxed);  // a one-entry cache; a race only costs a lookup
  return f;
}

Position FileSet::PositionFor(Pos p, bool adjusted) const {
  if (File* f = FileOf(p)) return f->PositionFor(p, adjusted);
  return {};
}

}  // namespace kelvane::token
