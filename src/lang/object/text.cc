// The text forms of values.
//
// Lists and maps are printed without recursion, by an explicit stack of
// frames, so that neither a deeply nested value nor one that contains itself
// can exhaust the machine stack. A list or map met again while it is being
// printed (a cycle) prints as [...] or {...} at that point; the same list
// met twice side by side is not a cycle and prints twice.

#include <algorithm>
#include <atomic>
#include <deque>
#include <numeric>
#include <string>
#include <vector>

#include "absl/container/flat_hash_set.h"
#include "absl/strings/str_cat.h"
#include "base/text.h"
#include "lang/object/map.h"
#include "lang/object/objects.h"

namespace kelvane::object {
namespace {

// appendLeaf writes the text of any value but a list or a map.
void appendLeaf(Value v, std::string& out) {
  switch (v.type()) {
    case Type::kNull: out += "null"; return;
    case Type::kBool: out += v.IsTrue() ? "true" : "false"; return;
    case Type::kInt: absl::StrAppend(&out, v.AsInt()); return;
    case Type::kFloat: out += text::FormatFixed(v.AsFloat()); return;
    case Type::kString: text::AppendQuoted(out, v.As<StringObj>().value); return;
    case Type::kUndefined: out += "undefined"; return;
    case Type::kRule:
      // The rule itself is not shown: its source may be long.
      out += "un-evaluated rule: rule";
      return;
    case Type::kFunc: out += "func"; return;
    case Type::kExternal: out += "external"; return;
    case Type::kRuntime: out += "runtime"; return;
    case Type::kModule: out += "module"; return;
    default: out += TypeString(v.type()); return;  // lists and maps never get here
  }
}

class Printer {
 public:
  void Print(Value v, std::string& out) {
    emit(v, &out);
    while (!frames_.empty()) step();
  }

 private:
  // A Frame is a list or map being printed into out. A map first prints
  // every key into keyTexts (frames of their own), then writes its entries
  // sorted by those texts; ties keep the entries' order.
  struct Frame {
    const HeapObject* obj = nullptr;
    std::string* out = nullptr;
    size_t next = 0;
    bool values = false;  // maps: the keys are done
    std::vector<std::string> keyTexts;
    std::vector<size_t> order;
  };

  void emit(Value v, std::string* out) {
    if (!v.IsList() && !v.IsMap()) {
      appendLeaf(v, *out);
      return;
    }
    const HeapObject* obj = v.heap();
    if (!active_.insert(obj).second) {
      *out += v.IsList() ? "[...]" : "{...}";
      return;
    }
    Frame& f = frames_.emplace_back();
    f.obj = obj;
    f.out = out;
    if (v.IsMap()) {
      f.keyTexts.resize(v.As<MapObj>().size());
      *out += '{';
    } else {
      *out += '[';
    }
  }

  // step advances the innermost frame by one element. emit may push a new
  // frame; a deque keeps the other frames (and the key texts that child
  // frames write into) where they are.
  void step() {
    Frame& f = frames_.back();
    if (f.obj->type == Type::kList) {
      const auto& elts = static_cast<const ListObj*>(f.obj)->elts();
      if (f.next < elts.size()) {
        if (f.next > 0) *f.out += ' ';
        emit(elts[f.next++], f.out);
        return;
      }
      *f.out += ']';
      finish();
      return;
    }
    const auto entries = static_cast<const MapObj*>(f.obj)->entries();
    if (!f.values) {
      if (f.next < entries.size()) {
        const size_t i = f.next++;
        emit(entries[i].key, &f.keyTexts[i]);
        return;
      }
      f.order.resize(entries.size());
      std::iota(f.order.begin(), f.order.end(), 0);
      std::stable_sort(f.order.begin(), f.order.end(),
                       [&f](size_t a, size_t b) { return f.keyTexts[a] < f.keyTexts[b]; });
      f.values = true;
      f.next = 0;
    }
    if (f.next < f.order.size()) {
      const size_t i = f.order[f.next];
      if (f.next++ > 0) *f.out += ", ";
      *f.out += f.keyTexts[i];
      *f.out += ": ";
      emit(entries[i].value, f.out);
      return;
    }
    *f.out += '}';
    finish();
  }

  void finish() {
    active_.erase(frames_.back().obj);
    frames_.pop_back();
  }

  std::deque<Frame> frames_;
  absl::flat_hash_set<const HeapObject*> active_;  // the open frames' objects
};

}  // namespace

void Value::AppendString(std::string& out) const {
  if (!IsList() && !IsMap()) {
    appendLeaf(*this, out);
    return;
  }
  Printer().Print(*this, out);
}

std::string Value::String() const {
  std::string out;
  AppendString(out);
  return out;
}

}  // namespace kelvane::object
