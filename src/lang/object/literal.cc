// The literal form of values, abbreviated past a bound.
//
// Like the text form (text.cc), lists and maps are written without
// recursion, by an explicit stack of frames, and a list or map met again
// while it is open is a cycle. All of the text goes into one string: an
// item that turns out not to fit is taken back by cutting the string to
// where the item began.

#include "lang/object/literal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

#include "absl/container/flat_hash_set.h"
#include "absl/strings/str_cat.h"
#include "base/text.h"
#include "base/utf8.h"
#include "lang/object/map.h"
#include "lang/object/objects.h"

namespace kelvane::object {
namespace {

constexpr char kEllipsis[] = "\u2026";  // U+2026, three bytes

void appendFloat(double f, std::string& out) {
  if (!std::isfinite(f)) {
    out += text::FormatShortest(f);
    return;
  }
  const size_t start = out.size();
  text::AppendShortest(out, f);
  if (out.find_first_of(".eE", start) == std::string::npos) out += ".0";
}

// appendScalar writes any value but a string, a list or a map.
void appendScalar(Value v, std::string& out) {
  switch (v.type()) {
    case Type::kNull: out += "null"; return;
    case Type::kBool: out += v.IsTrue() ? "true" : "false"; return;
    case Type::kInt: absl::StrAppend(&out, v.AsInt()); return;
    case Type::kFloat: appendFloat(v.AsFloat(), out); return;
    case Type::kUndefined: out += "undefined"; return;
    case Type::kRule: out += "rule {\u2026}"; return;
    case Type::kFunc: out += "func(\u2026) {\u2026}"; return;
    case Type::kExternal: out += "<external>"; return;
    case Type::kRuntime: out += "<runtime>"; return;
    case Type::kModule: out += "<module>"; return;
    default: out += TypeString(v.type()); return;  // strings, lists and maps never get here
  }
}

// appendCutString writes s quoted, or, when that takes more than room
// bytes, the quoted prefix that fits with …" within room, followed by the
// full length. The prefix ends on a character, as the quoting reads them.
// It reports false, writing nothing, when not even one character fits and
// a prefix is required.
bool appendCutString(std::string_view s, size_t room, bool needPrefix, std::string& out) {
  const size_t start = out.size();
  // Quoting never shortens: a string longer than room is not quoted whole.
  if (s.size() + 2 <= room) {
    text::AppendQuoted(out, s);
    if (out.size() - start <= room) return true;
    out.resize(start);
  }
  // The prefix goes between the opening quote and …".
  const size_t fixed = 2 + sizeof kEllipsis - 1;
  const size_t end = start + 1 + (room > fixed ? room - fixed : 0);
  out += '"';
  size_t n = 0;  // bytes of s written
  while (n < s.size()) {
    const auto b = static_cast<unsigned char>(s[n]);
    const size_t width = b < 0x80 ? 1 : utf8::DecodeRune(s.substr(n)).width;
    const size_t mark = out.size();
    text::AppendQuoted(out, s.substr(n, width));
    out.erase(mark, 1);  // the character's own quotes
    out.pop_back();
    if (out.size() > end) {
      out.resize(mark);
      break;
    }
    n += width;
  }
  if (n == 0 && needPrefix) {
    out.resize(start);
    return false;
  }
  absl::StrAppend(&out, kEllipsis, "\" (", s.size(), " bytes)");
  return true;
}

class Writer {
 public:
  Writer(size_t maxBytes, std::string& out) : max_(maxBytes), out_(out) {}

  void Write(Value v) {
    emit(v, /*inItem=*/false);
    while (!frames_.empty()) step();
  }

 private:
  // A Frame is an open list or map. next is the index of the element or
  // entry being written; start is where its text began (its separator
  // included), to take it back from if it does not fit.
  struct Frame {
    const HeapObject* obj = nullptr;
    size_t next = 0;
    size_t start = 0;
    bool key = false;  // maps: the key of entry next is written
  };

  bool full() const { return max_ != 0 && out_.size() >= max_; }
  bool over() const { return max_ != 0 && out_.size() > max_; }

  // emit writes v. Inside an item of a list or map it reports false,
  // having written nothing, when v does not fit in what is left; the value
  // as a whole is written whatever its length.
  bool emit(Value v, bool inItem) {
    if (v.IsString()) {
      const size_t room = max_ == 0 ? SIZE_MAX : max_ - std::min(max_, out_.size());
      return appendCutString(v.As<StringObj>().value, room, inItem, out_);
    }
    if (!v.IsList() && !v.IsMap()) {
      const size_t start = out_.size();
      appendScalar(v, out_);
      if (inItem && over()) {
        out_.resize(start);
        return false;
      }
      return true;
    }
    const HeapObject* obj = v.heap();
    if (active_.contains(obj)) {
      const size_t start = out_.size();
      absl::StrAppend(&out_, v.IsList() ? "[" : "{", kEllipsis, v.IsList() ? "]" : "}");
      if (inItem && over()) {
        out_.resize(start);
        return false;
      }
      return true;
    }
    if (inItem && full()) return false;
    active_.insert(obj);
    frames_.push_back({.obj = obj});
    out_ += v.IsList() ? '[' : '{';
    return true;
  }

  // step writes the innermost frame's next element, or the key or the
  // value of its next entry, or closes it. emit may push a frame, which
  // moves the others: f is not used after a successful emit.
  void step() {
    Frame& f = frames_.back();
    if (f.obj->type == Type::kList) {
      const auto& elts = static_cast<const ListObj*>(f.obj)->elts();
      const size_t i = f.next++;
      if (i == elts.size()) return close(i, i);
      if (!beginItem(f, i) || !emit(elts[i], true)) close(i, elts.size());
      return;
    }
    const auto entries = static_cast<const MapObj*>(f.obj)->entries();
    const size_t i = f.next;
    if (!f.key) {
      if (i == entries.size()) return close(i, i);
      f.key = true;
      if (!beginItem(f, i) || !emit(entries[i].key, true)) close(i, entries.size());
      return;
    }
    out_ += ": ";
    f.key = false;
    ++f.next;
    if (over() || !emit(entries[i].value, true)) close(i, entries.size());
  }

  // beginItem writes the separator before item i, noting where the item
  // began; it reports false when the bound is already reached.
  bool beginItem(Frame& f, size_t i) {
    f.start = out_.size();
    if (full()) return false;
    if (i > 0) out_ += ", ";
    return true;
  }

  // close ends the innermost frame after its first done of total items;
  // the others are left out, the one begun at start among them. A list or
  // map inside another of which not one item fits is left out itself, as
  // the item of its parent that did not fit.
  void close(size_t done, size_t total) {
    for (;;) {
      Frame& f = frames_.back();
      if (done < total && done == 0 && frames_.size() > 1) {
        active_.erase(f.obj);
        frames_.pop_back();
        const Frame& p = frames_.back();
        if (p.obj->type == Type::kList) {
          done = p.next - 1;
          total = static_cast<const ListObj*>(p.obj)->size();
        } else {
          done = p.key ? p.next : p.next - 1;
          total = static_cast<const MapObj*>(p.obj)->size();
        }
        continue;
      }
      if (done < total) {
        out_.resize(f.start);
        absl::StrAppend(&out_, done > 0 ? ", " : "", kEllipsis, " ", total - done, " more");
      }
      out_ += f.obj->type == Type::kList ? ']' : '}';
      active_.erase(f.obj);
      frames_.pop_back();
      return;
    }
  }

  const size_t max_;
  std::string& out_;
  std::vector<Frame> frames_;
  absl::flat_hash_set<const HeapObject*> active_;  // the open frames' objects
};

}  // namespace

std::string Literal(Value v, const LiteralOptions& opts) {
  std::string out;
  Writer(opts.MaxBytes, out).Write(v);
  return out;
}

}  // namespace kelvane::object
