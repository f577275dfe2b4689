/*
 * Binds symbols to values in a flat vector, scanned front to back while it is small and reached
 * through a hash index once it holds more than 16 bindings. Set and Remove keep that index in step
 * with the vector, since the index stores positions, not values. The lookups walk outward through
 * outer_, while writes touch one scope's own table, so a caller assigning to an existing name goes
 * through Find first.
 */
#include "lang/object/scope.h"

#include <algorithm>
#include <string_view>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "base/utf8.h"

namespace kelvane::object {
namespace {

// runeCount is the width of a name in the listing's columns.
size_t runeCount(std::string_view s) {
  size_t n = 0;
  while (!s.empty()) {
    // The loop ends only if each decode of a non-empty view has a width of at least 1.
    s.remove_prefix(utf8::DecodeRune(s).width);
    ++n;
  }
  return n;
}

// Scopes up to this size are scanned.
constexpr size_t kIndexThreshold = 16;

}  // namespace

struct Scope::Index {
  using Alloc = std::pmr::polymorphic_allocator<std::pair<const Symbol, uint32_t>>;
  explicit Index(std::pmr::memory_resource* r) : table(Alloc(r)) {}
  absl::flat_hash_map<Symbol, uint32_t, absl::Hash<Symbol>, std::equal_to<Symbol>, Alloc> table;
};

void Scope::buildIndex() {
  std::pmr::memory_resource* r = objects_.get_allocator().resource();
  // Like the table, the index lives in the scope's memory and is released
  // with it.
  index_ = new (r->allocate(sizeof(Index), alignof(Index))) Index(r);
  for (size_t i = 0; i < objects_.size(); ++i) {
    index_->table[objects_[i].name] = static_cast<uint32_t>(i);
  }
}

// Call it only with index_ set, as local does. The pointer leads into objects_, so a later Set
// that grows the vector invalidates it.
const Value* Scope::indexed(Symbol name) const {
  auto it = index_->table.find(name);
  return it == index_->table.end() ? nullptr : &objects_[it->second].value;
}

uint32_t Scope::slotOf(Symbol name) const {
  if (index_ != nullptr) {
    auto it = index_->table.find(name);
    return it == index_->table.end() ? kNoSlot : it->second;
  }
  for (size_t i = 0; i < objects_.size(); ++i) {
    if (objects_[i].name == name) return static_cast<uint32_t>(i);
  }
  return kNoSlot;
}

// A name bound two scopes out gives depth 2. On a miss, depth ends as the length of the chain and
// slot is left unwritten.
const Value* Scope::Locate(Symbol name, uint32_t& depth, uint32_t& slot) const {
  depth = 0;
  for (const Scope* s = this; s != nullptr; s = s->outer_, ++depth) {
    if (const uint32_t i = s->slotOf(name); i != kNoSlot) {
      slot = i;
      return &s->objects_[i].value;
    }
  }
  return nullptr;
}

Value* Scope::LookupLocal(Symbol name) { return const_cast<Value*>(local(name)); }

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
  // The first four bindings then need one allocation at most.
  if (objects_.empty()) objects_.reserve(4);
  objects_.push_back({name, value});
  if (index_ != nullptr) {
    index_->table[name] = static_cast<uint32_t>(objects_.size() - 1);
  } else if (objects_.size() > kIndexThreshold) {
    // First reached at the 17th binding; later ones are added to the index singly.
    buildIndex();
  }
}

bool Scope::Remove(Symbol name) {
  auto it = std::find_if(objects_.begin(), objects_.end(),
                         [&](const Binding& b) { return b.name == name; });
  if (it == objects_.end()) return false;
  // Later bindings move down one slot, so At with a remembered slot for one of them finds another
  // name or the table's end and returns nullptr.
  objects_.erase(it);
  if (index_ != nullptr) {
    index_ = nullptr;  // the positions moved; its memory goes with the scope's
    // Going from 18 bindings to 17 rebuilds the index; going from 17 to 16 returns the scope to
    // scanning.
    if (objects_.size() > kIndexThreshold) buildIndex();
  }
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
    // With a widest name of 5 characters, "x" gets 5 spaces, which puts every "=" in the same
    // column.
    out.append(width - runeCount(name) + 1, ' ');
    out += "= ";
    value->AppendString(out);
    out += '\n';
  }
  return out;
}

}  // namespace kelvane::object
