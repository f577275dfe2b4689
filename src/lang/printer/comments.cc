// Putting the file's comments back: which comments go before the next
// item, the whitespace around them, and the text of block comments.
//
// A comment is a line comment when its second character is '/'; a bare
// "#" has no second character and is treated like a block comment on one
// line, so every rule below works on comments of any length.

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "base/text.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "lang/printer/internal/printer.h"

namespace kelvane::printer::internal {
namespace {

bool isSlashComment(const ast::Comment* c) {
  return c != nullptr && c->Text.size() >= 2 && c->Text[1] == '/';
}

// runsToLineEnd: '#' and '//' comments end at the end of their line.
bool runsToLineEnd(std::string_view text) {
  return (!text.empty() && text[0] == '#') || (text.size() >= 2 && text[1] == '/');
}

// trimRight removes trailing Unicode white space.
std::string_view trimRight(std::string_view s) {
  while (!s.empty()) {
    const unsigned char b = static_cast<unsigned char>(s.back());
    if (b < 0x80) {
      if (b != ' ' && (b < '\t' || b > '\r')) break;
      s.remove_suffix(1);
      continue;
    }
    size_t start = s.size() - 1;
    while (start > 0 && s.size() - start < 4 &&
           (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) {
      --start;
    }
    utf8::Decoded d = utf8::DecodeRune(s.substr(start));
    if (start + static_cast<size_t>(d.width) != s.size() || !unicode::IsSpace(d.rune)) break;
    s.remove_suffix(s.size() - start);
  }
  return s;
}

bool isBlank(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) > ' ') return false;
  }
  return true;
}

// commonPrefix is the longest common leading part of a and b made of
// characters up to the blank and '*'.
std::string_view commonPrefix(std::string_view a, std::string_view b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i] &&
         (static_cast<unsigned char>(a[i]) <= ' ' || a[i] == '*')) {
    ++i;
  }
  return a.substr(0, i);
}

// stripCommonPrefix removes the white space (and line of stars) that the
// lines of a block comment share, so that the comment can be re-indented.
// The first line holds the opening "/*" and the last the closing "*/".
void stripCommonPrefix(std::vector<std::string>& lines) {
  if (lines.size() <= 1) return;

  std::string prefix;
  bool prefixSet = false;
  for (size_t i = 1; i + 1 < lines.size(); ++i) {
    if (isBlank(lines[i])) {
      lines[i].clear();
    } else {
      if (!prefixSet) {
        prefix = lines[i];
        prefixSet = true;
      }
      prefix = std::string(commonPrefix(prefix, lines[i]));
    }
  }
  if (!prefixSet) {
    const std::string& line = lines.back();
    prefix = std::string(commonPrefix(line, line));
  }

  bool lineOfStars = false;
  if (size_t i = prefix.find('*'); i != std::string::npos) {
    if (i > 0 && prefix[i - 1] == ' ') --i;  // keep the stars aligned
    prefix.resize(i);
    lineOfStars = true;
  } else {
    const std::string& first = lines.front();
    const std::string_view afterOpening =
        first.size() > 2 ? std::string_view(first).substr(2) : std::string_view();
    if (isBlank(afterOpening)) {
      // No text on the first line: drop up to three blanks or one tab.
      size_t i = prefix.size();
      for (int n = 0; n < 3 && i > 0 && prefix[i - 1] == ' '; ++n) --i;
      if (i == prefix.size() && i > 0 && prefix[i - 1] == '\t') --i;
      prefix.resize(i);
    } else {
      // Text on the first line: its indentation after the "/*" (counted as
      // two blanks unless it starts with a tab) is not part of the prefix.
      size_t n = 2;
      while (n < first.size() && static_cast<unsigned char>(first[n]) <= ' ') ++n;
      std::string suffix;
      if (n > 2 && first[2] == '\t') {
        suffix = first.substr(2, n - 2);
      } else {
        suffix = "  " + first.substr(2, n - 2);
      }
      if (prefix.size() >= suffix.size() &&
          prefix.compare(prefix.size() - suffix.size(), suffix.size(), suffix) == 0) {
        prefix.resize(prefix.size() - suffix.size());
      }
    }
  }

  std::string& last = lines.back();
  const size_t close = last.find("*/");
  if (close != std::string::npos && isBlank(std::string_view(last).substr(0, close))) {
    last = prefix + (lineOfStars ? " */" : "*/");
  } else {
    prefix = std::string(commonPrefix(prefix, last));
  }

  for (size_t i = 1; i < lines.size(); ++i) {
    if (!lines[i].empty()) lines[i].erase(0, std::min(prefix.size(), lines[i].size()));
  }
}

// settle makes the lines of a block comment a fixed point of formatting:
// written at indentation level indent and read back, they strip to the
// same lines. The prefix heuristics guess wrong for some comments (text
// less indented than the code around it), which would otherwise shift
// on every run.
void settle(std::vector<std::string>& lines, int indent) {
  for (int round = 0; round < 4; ++round) {
    std::vector<std::string> again;
    again.reserve(lines.size());
    bool same = true;
    for (size_t i = 0; i < lines.size(); ++i) {
      const std::string_view t = trimRight(lines[i]);
      if (i == 0 || t.empty()) {
        again.emplace_back(t);
      } else {
        again.push_back(std::string(static_cast<size_t>(indent), '\t') + std::string(t));
      }
    }
    stripCommonPrefix(again);
    for (size_t i = 0; i < lines.size() && same; ++i) {
      same = trimRight(again[i]) == trimRight(lines[i]);
    }
    if (same) return;
    lines = std::move(again);
  }
}

// lineDirective recognises "//line file:N" as the scanner does and returns
// N, or 0.
int lineDirective(std::string_view text) {
  constexpr std::string_view kPrefix = "//line ";
  if (text.substr(0, kPrefix.size()) != kPrefix) return 0;
  const size_t i = text.rfind(':');
  if (i == std::string_view::npos || i < kPrefix.size()) return 0;
  std::string_view num = text.substr(i + 1);
  if (!num.empty() && num[0] == '+') num.remove_prefix(1);
  int line = 0;
  auto [p, ec] = std::from_chars(num.data(), num.data() + num.size(), line);
  if (num.empty() || ec != std::errc() || p != num.data() + num.size() || line <= 0) return 0;
  return line;
}

}  // namespace

void Printer::nextComment() {
  while (cindex_ < comments_.size()) {
    const ast::CommentGroup* g = comments_[cindex_++];
    if (g != nullptr && !g->List.empty()) {
      comment_ = g;
      coffset_ = posFor(g->List.front()->Pos()).offset;
      cnewline_ = commentsHaveNewline(g->List);
      return;
    }
  }
  coffset_ = kInfiniteOffset;
}

bool Printer::commentsHaveNewline(std::span<ast::Comment* const> list) const {
  const int line = lineFor(list.front()->Pos());
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0 && lineFor(list[i]->Pos()) != line) return true;
    if (isSlashComment(list[i]) || list[i]->Text.find('\n') != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

std::pair<bool, bool> Printer::intersperseComments(const OutputPosition& next, Token tok) {
  const int startLine = commentsStartLine_ = out_.line;
  bool any = false;
  while (commentBefore(next)) {
    const ast::Comment* prev = nullptr;  // the previous comment of the group
    for (const ast::Comment* c : comment_->List) {
      writeCommentPrefix(posFor(c->Pos()), next, prev, tok);
      writeComment(c);
      prev = c;
      any = true;
    }
    nextComment();
  }
  if (!any) fail("intersperseComments called without pending comments");
  return writeCommentSuffix(next, out_.line == startLine);
}

void Printer::writeCommentPrefix(const OutputPosition& at, const OutputPosition& next,
                                 const ast::Comment* prev, Token tok) {
  if (nothingWritten()) return;  // the comment is the first thing printed

  if (at.line == last_.line && !isSlashComment(prev)) {
    // On the line of the last item: separate with at least one separator.
    bool hasSep = false;
    if (prev == nullptr) {
      size_t j = 0;
      for (size_t i = 0; i < wsLen_; ++i) {
        const WS ws = wsbuf_[i];
        if (ws == blank) {
          wsbuf_[i] = ignore;  // blanks before a comment are dropped
          continue;
        }
        if (ws == vtab) {
          hasSep = true;  // a cell end is already there
          continue;
        }
        if (ws == indent) continue;
        j = i;
        break;
      }
      writeWhitespace(j);
    }
    if (!hasSep) {
      // A blank when the next item follows on the comment's line, unless
      // the suffix will keep a pending line break after the comment (see
      // writeCommentSuffix): then the next run sees the item on a later
      // line, and the separator must already be what it will be then.
      const bool lineEnds = out_.line == commentsStartLine_ &&
                            std::find_if(wsbuf_, wsbuf_ + wsLen_, [](WS ws) {
                              return ws == newline || ws == formfeed;
                            }) != wsbuf_ + wsLen_;
      writeByte(at.line == next.line && !lineEnds ? ' ' : '\t', 1);
    }
    return;
  }

  // On a line of its own: horizontal space is dropped, pending indentation
  // applied, and the line breaks are taken from the source.
  bool droppedLinebreak = false;
  size_t j = 0;
  for (size_t i = 0; i < wsLen_; ++i) {
    const WS ws = wsbuf_[i];
    if (ws == blank || ws == vtab) {
      wsbuf_[i] = ignore;
      continue;
    }
    if (ws == indent) continue;
    if (ws == unindent) {
      // An unindent that is not the last one belongs to the construct just
      // ended; the last one is kept back when it closes a block.
      if (i + 1 < wsLen_ && wsbuf_[i + 1] == unindent) continue;
      if (tok != Token::RBRACE && at.column == next.column) continue;
    } else if (ws == newline || ws == formfeed) {
      wsbuf_[i] = ignore;
      droppedLinebreak = prev == nullptr;
    }
    j = i;
    break;
  }
  writeWhitespace(j);

  int n = 0;
  if (at.valid() && last_.valid()) n = std::max(at.line - last_.line, 0);
  // At the top level a dropped line break keeps the blank line before a
  // comment.
  if (indent_ == 0 && droppedLinebreak) ++n;
  if (n == 0 && isSlashComment(prev)) n = 1;
  if (n > 0) writeByte('\f', std::min(n, 2));
}

void Printer::writeComment(const ast::Comment* c) {
  const std::string_view text = c->Text;
  const OutputPosition at = posFor(c->Pos());

  // A line directive renumbers the lines that follow it; the printer
  // follows, counting the directive's own line as the one before.
  int directive = 0;
  const int savedIndent = indent_;
  if (!at.valid() || at.column == 1) directive = lineDirective(text);
  if (directive > 0) indent_ = 0;

  if (isSlashComment(c)) {
    writeString(at, trimRight(text), true);
  } else {
    std::vector<std::string> lines;
    for (size_t start = 0;;) {
      const size_t nl = text.find('\n', start);
      lines.emplace_back(text.substr(start, nl == std::string_view::npos ? nl : nl - start));
      if (nl == std::string_view::npos) break;
      start = nl + 1;
    }
    // A comment that started in column 1 is about to be indented; indent
    // its other lines as well, so that the result formats the same again.
    if (at.valid() && at.column == 1 && indent_ > 0) {
      for (size_t i = 1; i < lines.size(); ++i) lines[i].insert(0, "   ");
    }
    stripCommonPrefix(lines);
    settle(lines, indent_);
    OutputPosition p = at;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i > 0) {
        writeByte('\f', 1);
        p = pos_;
      }
      const std::string_view line = trimRight(lines[i]);
      if (!line.empty()) writeString(p, line, true);
    }
  }
  lineCommentOpen_ = runsToLineEnd(text);

  if (directive > 0) {
    pos_.line = directive - 1;
    last_.line = directive - 1;
    indent_ = savedIndent;
  }
}

std::pair<bool, bool> Printer::writeCommentSuffix(const OutputPosition& next, bool sameLine) {
  bool droppedFF = false, droppedLinebreak = false;
  for (size_t i = 0; i < wsLen_; ++i) {
    switch (wsbuf_[i]) {
      case blank:
      case vtab:
        wsbuf_[i] = ignore;  // no trailing white space after a comment
        break;
      case newline:
      case formfeed:
        droppedFF = droppedFF || wsbuf_[i] == formfeed;
        droppedLinebreak = true;
        wsbuf_[i] = ignore;  // line breaks come from the source positions
        break;
      default:
        break;  // indentation changes stay
    }
  }
  writeWhitespace(wsLen_);
  // The source positions restore a dropped line break only when the next
  // item stands on a later line than the comment. When it does not, and
  // the comments did not start a line of their own (a block comment
  // between two statements on one line), the line break is kept, or the
  // two would run together.
  if (droppedLinebreak && sameLine && next.line <= pos_.line) {
    writeByte(droppedFF ? '\f' : '\n', 1);
    droppedFF = false;
  }
  return {false, droppedFF};
}

int Printer::commentSizeBefore(const OutputPosition& next) {
  const size_t cindex = cindex_;
  const ast::CommentGroup* comment = comment_;
  const int64_t coffset = coffset_;
  const bool cnewline = cnewline_;
  int size = 0;
  while (commentBefore(next)) {
    for (const ast::Comment* c : comment_->List) size += static_cast<int>(c->Text.size());
    nextComment();
  }
  cindex_ = cindex;
  comment_ = comment;
  coffset_ = coffset;
  cnewline_ = cnewline;
  return size;
}

}  // namespace kelvane::printer::internal
