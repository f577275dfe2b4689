#include "lang/printer/tabwriter/tabwriter.h"

#include <cstdint>
#include <vector>

#include "base/utf8.h"

namespace kelvane::printer::tabwriter {
namespace {

// countRunes counts code points; each byte of an invalid sequence counts
// as one.
int countRunes(std::string_view s) {
  int n = 0;
  for (size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
    } else {
      i += utf8::DecodeRune(s.substr(i)).width;
    }
    ++n;
  }
  return n;
}

struct Cell {
  size_t start = 0;  // offset of the cell's text in the input
  size_t size = 0;   // bytes of text, escape bytes included
  int width = 0;     // code points, escape bytes excluded
  bool htab = false;  // ended by '\t' rather than '\v' or a line end
};

// aligner splits the text into lines of cells and writes them one section
// at a time. A section ends at a form feed, or after a line without cell
// ends (such a line breaks every column anyway), or at the end of input.
class Aligner {
 public:
  Aligner(std::string_view text, const Config& cfg, std::string& out)
      : text_(text), cfg_(cfg), out_(out) {}

  void run() {
    size_t counted = 0;  // the width of text_[cur_.start, counted) is in cur_.width
    bool escaped = false;
    lineStarts_.push_back(0);
    for (size_t i = 0; i < text_.size(); ++i) {
      const char ch = text_[i];
      if (escaped) {
        if (ch == kEscape) {
          cur_.width += countRunes(text_.substr(counted, i + 1 - counted)) - 2;
          counted = i + 1;
          escaped = false;
        }
        continue;
      }
      switch (ch) {
        case '\t':
        case '\v':
        case '\n':
        case '\f': {
          cur_.size = i - cur_.start;
          cur_.width += countRunes(text_.substr(counted, i - counted));
          const size_t ncells = terminateCell(ch == '\t', i + 1);
          counted = i + 1;
          if (ch == '\n' || ch == '\f') {
            lineStarts_.push_back(cells_.size());
            if (ch == '\f' || ncells == 1) flushSection();
          }
          break;
        }
        case kEscape:
          cur_.width += countRunes(text_.substr(counted, i - counted));
          counted = i;
          escaped = true;
          break;
        default:
          break;
      }
    }
    cur_.size = text_.size() - cur_.start;
    if (cur_.size > 0) {
      cur_.width += countRunes(text_.substr(counted));
      if (escaped) cur_.width -= 2;  // an unterminated escape ends here
      terminateCell(false, text_.size());
    }
    flushSection();
  }

 private:
  size_t lineCount() const { return lineStarts_.size(); }
  size_t lineSize(size_t i) const {
    const size_t end = i + 1 < lineStarts_.size() ? lineStarts_[i + 1] : cells_.size();
    return end - lineStarts_[i];
  }
  const Cell& cellAt(size_t line, size_t j) const { return cells_[lineStarts_[line] + j]; }

  // terminateCell adds the current cell to the current line and returns
  // the number of cells in that line.
  size_t terminateCell(bool htab, size_t next) {
    cur_.htab = htab;
    cells_.push_back(cur_);
    cur_ = Cell{.start = next};
    return cells_.size() - lineStarts_.back();
  }

  // flushSection writes the buffered lines. Every line but the last gets a
  // newline; when the section was ended by a line end, the last line is
  // the empty one just begun.
  void flushSection() {
    format(0, lineCount());
    cells_.clear();
    lineStarts_.clear();
    lineStarts_.push_back(0);
  }

  void writePadding(int textw, int cellw, bool useTabs) {
    if (cfg_.padChar == '\t' || useTabs) {
      if (cfg_.tabWidth == 0) return;
      cellw = (cellw + cfg_.tabWidth - 1) / cfg_.tabWidth * cfg_.tabWidth;
      const int n = cellw - textw;
      if (n > 0) out_.append(static_cast<size_t>((n + cfg_.tabWidth - 1) / cfg_.tabWidth), '\t');
      return;
    }
    if (cellw > textw) out_.append(static_cast<size_t>(cellw - textw), cfg_.padChar);
  }

  void writeLines(size_t line0, size_t line1) {
    for (size_t i = line0; i < line1; ++i) {
      bool useTabs = cfg_.tabIndent;
      const size_t ncells = lineSize(i);
      for (size_t j = 0; j < ncells; ++j) {
        const Cell& c = cellAt(i, j);
        const bool inColumn = j < widths_.size();
        if (c.size == 0) {
          if (inColumn) writePadding(c.width, widths_[j], useTabs);
        } else {
          useTabs = false;
          out_.append(text_.substr(c.start, c.size));
          if (inColumn) writePadding(c.width, widths_[j], false);
        }
      }
      if (i + 1 < lineCount()) out_ += '\n';
    }
  }

  // format writes lines [line0, line1) knowing the widths of the columns
  // left of widths_.size(). It forms the blocks of the next column and
  // descends into each; an explicit stack keeps deep nesting off the call
  // stack.
  void format(size_t line0, size_t line1) {
    struct Frame {
      size_t line0, line1, next;
    };
    std::vector<Frame> stack{{line0, line1, line0}};
    while (!stack.empty()) {
      Frame& f = stack.back();
      const size_t column = widths_.size();
      bool descended = false;
      for (; f.next < f.line1; ++f.next) {
        if (column + 1 >= lineSize(f.next)) continue;  // no cell in this column
        writeLines(f.line0, f.next);
        const size_t begin = f.next;
        size_t end = begin;
        int width = cfg_.minWidth;
        bool discardable = true;
        for (; end < f.line1 && column + 1 < lineSize(end); ++end) {
          const Cell& c = cellAt(end, column);
          width = std::max(width, c.width + cfg_.padding);
          if (c.width > 0 || c.htab) discardable = false;
        }
        if (discardable && cfg_.discardEmptyColumns) width = 0;
        // The line at end has no cell in this column; resume after it.
        f.line0 = end;
        f.next = end + 1;
        widths_.push_back(width);
        stack.push_back({begin, end, begin});  // invalidates f
        descended = true;
        break;
      }
      if (descended) continue;
      writeLines(f.line0, f.line1);
      stack.pop_back();
      if (!stack.empty()) widths_.pop_back();
    }
  }

  std::string_view text_;
  const Config& cfg_;
  std::string& out_;
  std::vector<Cell> cells_;          // the cells of the current section
  std::vector<size_t> lineStarts_;   // index in cells_ of each line's first cell
  std::vector<int> widths_;          // widths of the columns being written
  Cell cur_;                         // the cell being read
};

}  // namespace

void Align(std::string_view text, const Config& cfg, std::string& out) {
  Aligner(text, cfg, out).run();
}

}  // namespace kelvane::printer::tabwriter
