/*
 * Turns the comments of a group into plain text: markers and trailing whitespace are cut from the
 * lines, then blank lines are thinned out and the rest is joined with newlines.
 */
#include <vector>

#include "lang/ast/ast.h"

namespace kelvane::ast {
namespace {

bool isBlankLine(std::string_view s) { return s.empty(); }

}  // namespace

std::string TextOf(const CommentGroup* g) { return g == nullptr ? std::string() : g->Text(); }

std::string CommentGroup::Text() const {
  std::vector<std::string_view> lines;
  for (const Comment* c : List) {
    std::string_view t = c->Text;
    if (t.size() >= 1 && t[0] == '#') {
      t.remove_prefix(1);
      // At most one space goes, so deeper indentation stays: "#   two" gives "  two".
      if (!t.empty() && t[0] == ' ') t.remove_prefix(1);
    } else if (t.size() >= 2 && t[1] == '/') {
      t.remove_prefix(2);
      if (!t.empty() && t[0] == ' ') t.remove_prefix(1);
    } else if (t.size() >= 2 && t[1] == '*') {
      t.remove_prefix(2);
      if (t.size() >= 2 && t.substr(t.size() - 2) == "*/") t.remove_suffix(2);
    }
    size_t start = 0;
    // Runs at least once per comment, so a bare # still yields one empty line.
    while (true) {
      size_t nl = t.find('\n', start);
      std::string_view line = t.substr(start, nl == std::string_view::npos ? nl : nl - start);
      while (!line.empty() && (line.back() == ' ' || line.back() == '\t' ||
                               line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
      }
      lines.push_back(line);
      if (nl == std::string_view::npos) break;
      start = nl + 1;
    }
  }
  // Drop leading blank lines and reduce runs of blank lines to one.
  std::vector<std::string_view> kept;
  // One trailing blank line survives: the lines "", "", "a", "" come out as "a\n".
  for (std::string_view l : lines) {
    if (isBlankLine(l) && (kept.empty() || isBlankLine(kept.back()))) continue;
    kept.push_back(l);
  }
  std::string out;
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += '\n';
    out += kept[i];
  }
  return out;
}

}  // namespace kelvane::ast
