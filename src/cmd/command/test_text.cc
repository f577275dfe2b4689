#include "cmd/command/test_text.h"

#include <unistd.h>

#include "base/path.h"
#include "base/text.h"

namespace kelvane::command {
namespace {

std::string_view statusColor(std::string_view status) {
  if (status == "PASS") return "green";
  if (status == "FAIL" || status == "ERROR") return "red";
  return "yellow";
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view trimRight(std::string_view s) {
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

std::string spaces(int n) { return std::string(static_cast<size_t>(n), ' '); }

// rel is target relative to the absolute directory base, both absolute.
std::string rel(const std::string& base, const std::string& target) {
  // Empty parts are dropped, so the leading slash adds none. The parts are views into p and live
  // no longer than it does.
  auto split = [](const std::string& p) {
    std::vector<std::string_view> parts;
    std::string_view s = p;
    while (!s.empty()) {
      size_t slash = s.find('/');
      std::string_view part = s.substr(0, slash);
      if (!part.empty()) parts.push_back(part);
      s.remove_prefix(slash == std::string_view::npos ? s.size() : slash + 1);
    }
    return parts;
  };
  // b and t are named variables because bp and tp point into them; splitting a temporary would
  // leave the views dangling.
  const std::string b = path::Clean(base), t = path::Clean(target);
  const std::vector<std::string_view> bp = split(b), tp = split(t);
  size_t common = 0;
  while (common < bp.size() && common < tp.size() && bp[common] == tp[common]) ++common;
  std::string out;
  // One ".." climbs out of each base part that is not shared, then the rest of target follows.
  // From /a/b to /a/c/d one part is common, which gives "../c/d"; equal paths leave out empty and
  // give ".".
  for (size_t i = common; i < bp.size(); ++i) out += out.empty() ? ".." : "/..";
  for (size_t i = common; i < tp.size(); ++i) {
    if (!out.empty()) out += '/';
    out += tp[i];
  }
  return out.empty() ? "." : out;
}

}  // namespace

std::string_view StatusText(PolicyStatus s) {
  switch (s) {
    case PolicyStatus::kPass: return "PASS";
    case PolicyStatus::kFail: return "FAIL";
    case PolicyStatus::kError: return "ERROR";
    case PolicyStatus::kNoCases: break;
  }
  return "?";
}

std::string_view StatusText(CaseStatus s) {
  switch (s) {
    case CaseStatus::kPass: return "PASS";
    case CaseStatus::kFail: return "FAIL";
    case CaseStatus::kError: break;
  }
  return "ERROR";
}

std::string Painter::Line(std::string_view markup, std::string_view text) const {
  std::string out = markup_.Color(markup);
  out += text;
  // markup_ is built with reset off and never sees the text, so the closing sequence has to be
  // added by hand after it.
  if (on_) out += "\x1b[0m";
  return out;
}

std::string IndentString(int indent, std::string_view text) {
  std::string out;
  const std::string pad = spaces(indent);
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    out += pad;
    out += line;
    out += '\n';
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
  }
  // Empty lines are padded too, so the trim can take off whole lines: "a\n\n" at indent 2 becomes
  // "  a\n  \n" and then "  a". Text of nothing but white space gives an empty string.
  out.resize(trimRight(out).size());
  return out;
}

std::string StatusPath(const std::string& p) {
  if (!path::IsAbs(p)) return p;
  char buf[4096];
  // getcwd also fails when the directory's path does not fit in buf; the path is then shown
  // absolute.
  if (::getcwd(buf, sizeof buf) == nullptr) return p;
  return rel(buf, p);
}

std::string NoCasesText(std::string_view shownDir) {
  return "-strict: no test case found in " + std::string(shownDir);
}

std::string ShownPath(const std::string& p) { return text::QuoteUnlessGraphic(StatusPath(p)); }

std::string TextReport::statusLine(int indent, std::string_view status, const std::string& p,
                                   bool noCases) const {
  std::string text = spaces(indent) + std::string(status) + " - " + ShownPath(p);
  if (noCases && status == "?") text += " [no test files]";
  return paint_.Line("[reset][bold][" + std::string(statusColor(status)) + "]", text);
}

std::string TextReport::errLine(int indent, std::string_view message) const {
  return paint_.Line("[reset][red]", spaces(indent) + std::string(message));
}

std::string TextReport::detailLine(int indent, std::string_view color, std::string_view message) const {
  return paint_.Line("[reset][" + std::string(color) + "]", spaces(indent) + std::string(message));
}

std::string TextReport::caseLines(const CaseResult& c) const {
  if (c.SetupError) {
    return statusLine(2, "ERROR", c.Path, false) + "\n" + errLine(4, *c.SetupError) + "\n";
  }
  std::string details;
  if (c.Error) details += detailLine(0, "red", IndentString(4, "Error: " + *c.Error)) + "\n";
  for (const Expectation& e : c.Failed) {
    if (!e.Message.empty()) details += detailLine(4, "red", e.Message) + "\n";
  }
  if (!c.Met || verbose_) {
    const std::string_view color = c.Met ? "green" : "red";
    if (!c.Print.empty()) {
      details += "\n";
      details += detailLine(4, color, "logs:\n");
      details += detailLine(0, color, IndentString(6, c.Print));
      details += "\n";
    }
    if (!c.Met) details += "\n";
    details += detailLine(4, color, "trace:\n");
    details += detailLine(0, color, IndentString(6, c.Report));
    details += "\n";
  }
  if (!c.Explain.empty()) {
    details += "\n";
    details += detailLine(4, "red", "explain:\n");
    details += detailLine(0, "red", IndentString(6, c.Explain));
    details += "\n";
  }
  std::string out;
  if (c.Error) {
    out = statusLine(2, "ERROR", c.Path, false);
  } else if (c.Met) {
    out = statusLine(2, "PASS", c.Path, false) + "\n";
  } else {
    out = statusLine(2, "FAIL", c.Path, false);
  }
  if (!details.empty()) out += "\n" + details;
  return out;
}

std::vector<std::string> TextReport::Policy(const PolicyResult& r) const {
  if (r.Error) return {statusLine(0, "ERROR", r.Path, false), errLine(2, *r.Error)};
  if (r.NoCasesDir) return {statusLine(0, "?", r.Path, true), errLine(2, NoCasesText(ShownPath(*r.NoCasesDir)))};
  std::string buf;
  for (const CaseResult& c : r.Cases) buf += caseLines(c);
  std::vector<std::string> out{
      statusLine(0, StatusText(r.Status), r.Path, r.Status == PolicyStatus::kNoCases)};
  if (!buf.empty()) out.emplace_back(trimRight(buf));
  return out;
}

}  // namespace kelvane::command
