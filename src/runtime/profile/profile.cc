#include "runtime/profile/profile.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <tuple>

namespace kelvane::profile {
namespace {

bool blank(unsigned char c) { return c <= ' ' || c == 0x7f; }

// cutAt is the longest prefix of s of at most n bytes that does not end
// inside a UTF-8 sequence.
size_t cutAt(std::string_view s, size_t n) {
  if (n >= s.size()) return s.size();
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xc0) == 0x80) --n;
  return n;
}

std::string millis(int64_t ns) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", static_cast<double>(ns) / 1e6);
  return buf;
}

std::string padLeft(std::string_view s, size_t width) {
  std::string out(width > s.size() ? width - s.size() : 0, ' ');
  out += s;
  return out;
}

std::string padRight(std::string_view s, size_t width) {
  std::string out(s);
  if (width > s.size()) out.append(width - s.size(), ' ');
  return out;
}

size_t shown(const Profile& p, size_t top) { return top == 0 ? p.rows.size() : std::min(top, p.rows.size()); }

}  // namespace

void Order(std::vector<Row>& rows) {
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    return std::tie(b.totalNs, a.pos, a.text) < std::tie(a.totalNs, b.pos, b.text);
  });
}

std::string OneLine(std::string_view text, size_t width) {
  std::string out;
  bool gap = false;
  for (char c : text) {
    if (blank(static_cast<unsigned char>(c))) {
      gap = !out.empty();
      continue;
    }
    if (gap) out += ' ';
    gap = false;
    out += c;
    if (out.size() > width) break;
  }
  if (out.size() <= width) return out;
  constexpr std::string_view kEllipsis = "...";
  out.resize(cutAt(out, width > kEllipsis.size() ? width - kEllipsis.size() : 0));
  while (!out.empty() && out.back() == ' ') out.pop_back();
  out += kEllipsis;
  return out;
}

std::string Text(const Profile& p, size_t top, std::string_view of) {
  std::string out = "Profile";
  if (!of.empty()) {
    out += " of ";
    out += of;
  }
  out += ": ";
  const size_t n = shown(p, top);
  if (p.rows.empty()) return out + "no expressions were evaluated.\n";
  if (n < p.rows.size()) out += std::to_string(n) + " of ";
  out += std::to_string(p.rows.size());
  out += p.rows.size() == 1 ? " expression" : " expressions";
  out += ", by total time.\n\n";

  struct Cells {
    std::string location, count, total, own, text;
  };
  std::vector<Cells> cells;
  cells.push_back({"LOCATION", "COUNT", "TOTAL ms", "OWN ms", "EXPRESSION"});
  for (size_t i = 0; i < n; ++i) {
    const Row& r = p.rows[i];
    cells.push_back({r.location, std::to_string(r.count), millis(r.totalNs), millis(r.ownNs),
                     OneLine(r.text, kTableWidth)});
  }
  size_t wl = 0, wc = 0, wt = 0, wo = 0;
  for (const Cells& c : cells) {
    wl = std::max(wl, c.location.size());
    wc = std::max(wc, c.count.size());
    wt = std::max(wt, c.total.size());
    wo = std::max(wo, c.own.size());
  }
  for (const Cells& c : cells) {
    out += padRight(c.location, wl) + "  " + padLeft(c.count, wc) + "  " + padLeft(c.total, wt) + "  " +
           padLeft(c.own, wo) + "  " + c.text + "\n";
  }
  return out;
}

void WriteJSON(const Profile& p, size_t top, json::Writer& w) {
  w.BeginObject();
  w.Key("expressions");
  w.Uint(p.rows.size());
  w.Key("rows");
  w.BeginArray();
  const size_t n = shown(p, top);
  for (size_t i = 0; i < n; ++i) {
    const Row& r = p.rows[i];
    w.BeginObject();
    w.Key("count");
    w.Uint(r.count);
    w.Key("expression");
    w.String(r.text);
    w.Key("kind");
    w.String(r.kind == Row::Kind::kRule ? "rule" : "expression");
    w.Key("location");
    w.String(r.location);
    w.Key("own_ns");
    w.Int(r.ownNs);
    w.Key("total_ns");
    w.Int(r.totalNs);
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
}

}  // namespace kelvane::profile
