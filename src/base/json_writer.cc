#include "base/json_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>

#include "base/internal/json_messages.h"
#include "base/text.h"
#include "base/utf8.h"

namespace kelvane::json {
namespace {

namespace msg = internal;
constexpr char kHex[] = "0123456789abcdef";

// Writes exactly four hex digits, so r must be below 0x10000. For '<' (0x3c) the shifts 12, 8, 4,
// 0 pick 0, 0, 3, c.
void appendU(std::string& out, uint32_t r) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(r >> shift) & 0xF];
}

// appendEscaped appends s escaped for the inside of a JSON string.
// plain tells whether an ASCII byte is written as it is.
constexpr bool plain(unsigned char b) {
  return b >= 0x20 && b < 0x80 && b != '"' && b != '\\' && b != '<' && b != '>' && b != '&';
}

void appendEscaped(std::string& out, std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    // Runs of bytes that need no escape, most of any text, go in at once.
    size_t run = i;
    while (run < s.size() && plain(static_cast<unsigned char>(s[run]))) ++run;
    if (run > i) {
      out.append(s.substr(i, run - i));
      i = run;
      continue;
    }
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      switch (b) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '<':
        case '>':
        case '&': appendU(out, b); break;
        default:
          if (b < 0x20) {
            appendU(out, b);
          } else {
            out += static_cast<char>(b);
          }
      }
      ++i;
      continue;
    }
    const utf8::Decoded d = utf8::DecodeRune(s.substr(i));
    if (d.rune == utf8::kRuneError && d.width == 1) {
      out += "\\ufffd";
    } else if (d.rune == 0x2028 || d.rune == 0x2029) {
      appendU(out, d.rune);
    } else {
      out.append(s.substr(i, d.width));
    }
    i += d.width;
  }
}

}  // namespace

void AppendString(std::string& out, std::string_view s) {
  out += '"';
  appendEscaped(out, s);
  out += '"';
}

Error AppendNumber(std::string& out, double f) {
  if (std::isnan(f)) return msg::UnsupportedValue("NaN");
  if (std::isinf(f)) return msg::UnsupportedValue(f > 0 ? "+Inf" : "-Inf");
  const double a = std::fabs(f);
  if (a != 0 && (a < 1e-6 || a >= 1e21)) {
    char buf[64];
    // Shortest scientific form, then the exponent without leading zeros:
    // 1e-07 becomes 1e-7.
    char* end = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::scientific).ptr;
    char* e = std::find(buf, end, 'e');
    // For 1e-07, digits points at 07 and first stops at 7, which is copied down over the 0. The
    // last digit always stays.
    char* digits = e + 2;  // past the sign
    char* first = digits;
    while (first + 1 < end && *first == '0') ++first;
    end = std::copy(first, end, digits);
    out.append(buf, end);
    return Error();
  }
  text::AppendShortest(out, f);
  return Error();
}

Error UnsupportedType(std::string_view type) { return msg::UnsupportedType(type); }

Writer::Writer(io::Sink* sink) : sink_(sink) {}

bool Writer::value() {
  if (err_) return false;
  if (!frames_.empty()) {
    Frame& f = frames_.back();
    if (!f.object && f.count++ > 0) out_ += ',';
  }
  return true;
}

void Writer::Null() {
  if (value()) out_ += "null";
}

void Writer::Bool(bool b) {
  if (value()) out_ += b ? "true" : "false";
}

void Writer::Int(int64_t i) {
  if (value()) out_ += std::to_string(i);
}

void Writer::Uint(uint64_t u) {
  if (value()) out_ += std::to_string(u);
}

void Writer::Number(double f) {
  if (!value()) return;
  if (Error err = AppendNumber(out_, f)) err_ = err;
}

void Writer::String(std::string_view s) {
  if (!value()) return;
  AppendString(out_, s);
  spill();
}

void Writer::BeginString() {
  if (!value()) return;
  out_ += '"';
}

void Writer::StringPiece(std::string_view s) {
  if (err_) return;
  // A piece is escaped as the whole string would be, as long as pieces
  // split the text between characters.
  appendEscaped(out_, s);
  spill();
}

void Writer::EndString() {
  if (!err_) out_ += '"';
}

void Writer::BeginArray() {
  if (!value()) return;
  frames_.push_back({.object = false});
  out_ += '[';
}

void Writer::EndArray() {
  if (err_) return;
  frames_.pop_back();
  out_ += ']';
  spill();
}

void Writer::BeginObject() {
  if (!value()) return;
  frames_.push_back({.object = true});
  out_ += '{';
}

void Writer::Key(std::string_view key) {
  if (err_) return;
  Frame& f = frames_.back();
  if (!f.members.empty()) {
    if (key < f.members.back().key) f.sorted = false;
    out_ += ',';
  }
  if (sink_ != nullptr && !f.sorted) {
    Fail(Error::New("json: key " + std::string(key) + " out of order in a streamed document"));
    return;
  }
  if (sink_ != nullptr && !f.members.empty()) {
    f.members.back().key = key;  // only the last key is needed to check the order
  } else {
    f.members.push_back({std::string(key), out_.size()});
  }
  AppendString(out_, key);
  out_ += ':';
}

void Writer::EndObject() {
  if (err_) return;
  Frame f = std::move(frames_.back());
  frames_.pop_back();
  if (!f.sorted) sortMembers(f);
  out_ += '}';
  spill();
}

// sortMembers rewrites the members of f, which run from their first key to
// the end of out_ separated by commas, in ascending byte order of the keys.
void Writer::sortMembers(const Frame& f) {
  const size_t n = f.members.size();
  std::vector<size_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return f.members[a].key < f.members[b].key; });
  std::string body;
  body.reserve(out_.size() - f.members[0].start);
  for (size_t k = 0; k < n; ++k) {
    const size_t i = order[k];
    const size_t end = i + 1 < n ? f.members[i + 1].start - 1 : out_.size();  // before the comma
    if (k > 0) body += ',';
    body.append(out_, f.members[i].start, end - f.members[i].start);
  }
  out_.replace(f.members[0].start, std::string::npos, body);
}

void Writer::spill() {
  if (sink_ == nullptr || out_.size() < kSpill) return;
  sink_->Write(out_);
  out_.clear();
  if (sink_->Err()) Fail(sink_->Err());
}

void Writer::Fail(Error err) {
  if (!err_) err_ = std::move(err);
}

Result<std::string> Writer::Finish() {
  if (err_) return err_;
  if (sink_ != nullptr) {
    sink_->Write(out_);
    out_.clear();
    if (sink_->Err()) return sink_->Err();
  }
  return std::move(out_);
}

}  // namespace kelvane::json
