#include "lang/object/scope.h"

#include <algorithm>
#include <string_view>

#include "absl/container/flat_hash_set.h"
#include "base/utf8.h"

namespace kelvane::object {
namespace {

// runeCount is the width of a name in the listing's columns.
size_t runeCount(std::string_view s) {
  size_t n = 0;
  while (!s.empty()) {
    s.remove_prefix(utf8::DecodeRune(s).width);
    ++n;
  }
  return n;
}

}  // namespace

const Value* Scope::Lookup(Symbol name) const {
  for (const Scope* s = this; s != nullptr; s = s->outer_) {
    for (const Binding& b : s->objects_) {
      if (b.name == name) return &b.value;
    }
  }
  return nullptr;
}

Value* Scope::LookupLocal(Symbol name) {
  for (Binding& b : objects_) {
    if (b.name == name) return &b.value;
  }
  return nullptr;
}

Scope* Scope::Find(Symbol name) {
  for (Scope* s = this; s != nullptr; s = s->outer_) {
    if (s->LookupLocal(name) != nullptr) return s;
  }
  return this;
}

void Scope::Set(Symbol name, Value value) {
  if (Value* v = LookupLocal(name)) {
    *v = value;
    return;
  }
  if (objects_.empty()) objects_.reserve(4);
  objects_.push_back({name, value});
}

bool Scope::Remove(Symbol name) {
  auto it = std::find_if(objects_.begin(), objects_.end(),
                         [&](const Binding& b) { return b.name == name; });
  if (it == objects_.end()) return false;
  objects_.erase(it);
  return true;
}

std::string Scope::String() const {
  std::vector<std::pair<std::string_view, const Value*>> rows;
  absl::flat_hash_set<Symbol> seen;
  for (const Scope* s = this; s != nullptr; s = s->outer_) {
    for (const Binding& b : s->objects_) {
      // The first binding met is the innermost one: the one Lookup finds.
      if (seen.insert(b.name).second) rows.emplace_back(SymbolName(b.name), &b.value);
    }
  }
  std::sort(rows.begin(), rows.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  size_t width = 0;
  for (const auto& [name, value] : rows) width = std::max(width, runeCount(name));
  std::string out;
  for (const auto& [name, value] : rows) {
    out += name;
    out.append(width - runeCount(name) + 1, ' ');
    out += "= ";
    value->AppendString(out);
    out += '\n';
  }
  return out;
}

}  // namespace kelvane::object
