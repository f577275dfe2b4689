#include "base/unified_diff.h"

#include <algorithm>
#include <vector>

#include "base/line_diff.h"

namespace kelvane::diff {
namespace {

constexpr size_t kContext = 3;

// splitLines cuts text after each newline; the last line lacks one when
// the text does not end with one.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    const size_t n = nl == std::string_view::npos ? text.size() : nl + 1;
    lines.push_back(text.substr(0, n));
    text.remove_prefix(n);
  }
  return lines;
}

void appendName(std::string& out, std::string_view name) {
  const bool quote = std::any_of(name.begin(), name.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f || c == '"' || c == '\\';
  });
  if (!quote) {
    out += name;
    return;
  }
  out += '"';
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\v': out += "\\v"; break;
      default:
        if (u < 0x20 || u == 0x7f) {
          out += '\\';
          out += static_cast<char>('0' + (u >> 6));
          out += static_cast<char>('0' + ((u >> 3) & 7));
          out += static_cast<char>('0' + (u & 7));
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

void appendHeader(std::string& out, std::string_view mark, const DiffFile& f) {
  out += mark;
  appendName(out, f.name);
  if (!f.label.empty()) {
    out += '\t';
    out += f.label;
  }
  out += '\n';
}

// appendRange writes lines [start, start+count) of a hunk's side: "l,s",
// just "l" for one line, and for none the line before them, "l,0".
void appendRange(std::string& out, size_t start, size_t count) {
  if (count == 0) {
    out += std::to_string(start) + ",0";
  } else if (count == 1) {
    out += std::to_string(start + 1);
  } else {
    out += std::to_string(start + 1) + "," + std::to_string(count);
  }
}

void appendLine(std::string& out, char mark, std::string_view line) {
  out += mark;
  out += line;
  if (line.back() != '\n') out += "\n\\ No newline at end of file\n";
}

// Change is one run of changes: a's lines [a, aEnd) give way to b's lines
// [b, bEnd), either run possibly empty.
struct Change {
  size_t a, aEnd, b, bEnd;
};

std::vector<Change> changes(const LineChanges& c) {
  std::vector<Change> out;
  const size_t na = c.deleted.size(), nb = c.inserted.size();
  size_t i = 0, j = 0;
  while (i < na || j < nb) {
    if ((i < na && c.deleted[i]) || (j < nb && c.inserted[j])) {
      Change ch{.a = i, .aEnd = i, .b = j, .bEnd = j};
      while (ch.aEnd < na && c.deleted[ch.aEnd]) ++ch.aEnd;
      while (ch.bEnd < nb && c.inserted[ch.bEnd]) ++ch.bEnd;
      out.push_back(ch);
      i = ch.aEnd;
      j = ch.bEnd;
    } else {
      ++i;  // a line both keep
      ++j;
    }
  }
  return out;
}

}  // namespace

std::string DiffName(std::string_view name) {
  std::string out;
  appendName(out, name);
  return out;
}

std::string UnifiedDiff(const DiffFile& from, const DiffFile& to) {
  const std::vector<std::string_view> a = splitLines(from.text), b = splitLines(to.text);
  const std::vector<Change> cs = changes(DiffLines(a, b));
  if (cs.empty()) return "";

  std::string out;
  appendHeader(out, "--- ", from);
  appendHeader(out, "+++ ", to);
  for (size_t first = 0; first < cs.size();) {
    size_t last = first;
    while (last + 1 < cs.size() && cs[last + 1].a - cs[last].aEnd <= 2 * kContext) ++last;
    // Unchanged lines pair up in order, so the context is as long on both
    // sides.
    const size_t before = std::min(kContext, cs[first].a);
    const size_t after = std::min(kContext, a.size() - cs[last].aEnd);
    const size_t aStart = cs[first].a - before, aEnd = cs[last].aEnd + after;
    const size_t bStart = cs[first].b - before, bEnd = cs[last].bEnd + after;

    out += "@@ -";
    appendRange(out, aStart, aEnd - aStart);
    out += " +";
    appendRange(out, bStart, bEnd - bStart);
    out += " @@\n";
    for (size_t i = aStart; i < cs[first].a; ++i) appendLine(out, ' ', a[i]);
    for (size_t k = first; k <= last; ++k) {
      for (size_t i = cs[k].a; i < cs[k].aEnd; ++i) appendLine(out, '-', a[i]);
      for (size_t j = cs[k].b; j < cs[k].bEnd; ++j) appendLine(out, '+', b[j]);
      const size_t next = k < last ? cs[k + 1].a : aEnd;
      for (size_t i = cs[k].aEnd; i < next; ++i) appendLine(out, ' ', a[i]);
    }
    first = last + 1;
  }
  return out;
}

}  // namespace kelvane::diff
