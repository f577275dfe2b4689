#ifndef KELVANE_LANG_OBJECT_SCOPE_H_
#define KELVANE_LANG_OBJECT_SCOPE_H_

// Scope binds names to values: a short flat table searched by symbol, with
// an outer scope (none for the outermost). A chain of scopes is searched
// from the innermost outward. Scopes are made per evaluation (usually with
// Heap::NewScope) and are not thread-safe.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <span>
#include <string>
#include <vector>

#include "lang/object/symbol.h"
#include "lang/object/value.h"

namespace kelvane::object {

class Scope {
 public:
  static constexpr bool kArenaOwned = true;

  struct Binding {
    Symbol name;
    Value value;
  };

  // r provides the table's memory.
  explicit Scope(Scope* outer = nullptr,
                 std::pmr::memory_resource* r = std::pmr::get_default_resource())
      : outer_(outer), objects_(r) {}
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

  Scope* outer() const { return outer_; }
  // bindings is this scope's own table, in the order names were bound.
  std::span<const Binding> bindings() const { return objects_; }

  // Lookup returns the value bound to name in the innermost scope of the
  // chain that binds it, or nullptr when none does (unbound is neither
  // undefined nor null).
  const Value* Lookup(Symbol name) const {
    for (const Scope* s = this; s != nullptr; s = s->outer_) {
      if (const Value* v = s->local(name)) return v;
    }
    return nullptr;
  }
  // Locate is Lookup that also says where the binding is: depth scopes
  // outward from this one, at slot in that scope's table. At reads such a
  // place back: the value there when that scope still binds name at slot,
  // else nullptr. Slots stay put while a scope lives (Remove aside), so an
  // evaluator may remember where it found a name and read it with At.
  const Value* Locate(Symbol name, uint32_t& depth, uint32_t& slot) const;
  [[gnu::always_inline]] const Value* At(Symbol name, uint32_t depth, uint32_t slot) const {
    const Scope* s = this;
    for (; depth > 0 && s != nullptr; --depth) s = s->outer_;
    if (s == nullptr || !s->holds(slot)) return nullptr;
    const Binding& b = s->objects_.data()[slot];
    return b.name == name ? &b.value : nullptr;
  }
  // LookupLocal searches this scope's own table only.
  Value* LookupLocal(Symbol name);
  // Find returns the innermost scope of the chain, starting with this one,
  // that binds name; this scope when none does. Assignment writes there.
  Scope* Find(Symbol name);
  // Set binds name in this scope's own table, replacing an earlier binding.
  void Set(Symbol name, Value value);
  // SetAt is Set for a name bound over and over (a loop's variable): slot
  // starts as kNoSlot and remembers where the binding is.
  static constexpr uint32_t kNoSlot = 0xFFFFFFFF;
  [[gnu::always_inline]] void SetAt(Symbol name, Value value, uint32_t& slot) {
    if (holds(slot) && objects_.data()[slot].name == name) {
      objects_.data()[slot].value = value;
      return;
    }
    Set(name, value);
    slot = slotOf(name);
  }
  // Reset empties the scope and gives it a new outer scope, so that the
  // evaluator can reuse a frame's scope that nothing refers to any more.
  void Reset(Scope* outer) {
    outer_ = outer;
    objects_.clear();
    index_ = nullptr;  // its memory goes with the scope's
  }
  // Remove unbinds name from this scope's own table; it reports whether
  // name was bound here.
  bool Remove(Symbol name);

  // String lists, for diagnostics, every name bound anywhere in the chain
  // once, sorted by bytes, as aligned "name = value" lines, each value the
  // text form of what Lookup finds.
  std::string String() const;

 private:
  struct Index;
  const Value* local(Symbol name) const {
    if (index_ != nullptr) return indexed(name);
    for (const Binding& b : objects_) {
      if (b.name == name) return &b.value;
    }
    return nullptr;
  }
  const Value* indexed(Symbol name) const;
  // holds reports whether slot is within the table, comparing bytes so
  // that the hot paths divide by nothing.
  bool holds(uint32_t slot) const {
    const auto bytes = static_cast<size_t>(reinterpret_cast<const char*>(std::to_address(objects_.end())) -
                                           reinterpret_cast<const char*>(objects_.data()));
    return size_t{slot} * sizeof(Binding) < bytes;
  }
  // slotOf is the position of name in this scope's own table, or kNoSlot.
  uint32_t slotOf(Symbol name) const;
  void buildIndex();

  Scope* outer_;
  std::pmr::vector<Binding> objects_;
  // index_ finds names in a scope that has grown past a few bindings (the
  // global scope of a large policy); small scopes are scanned.
  Index* index_ = nullptr;
};

}  // namespace kelvane::object

#endif  // KELVANE_LANG_OBJECT_SCOPE_H_
