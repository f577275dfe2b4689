#ifndef KELVANE_LANG_OBJECT_SCOPE_H_
#define KELVANE_LANG_OBJECT_SCOPE_H_

// Scope binds names to values: a short flat table searched by symbol, with
// an outer scope (none for the outermost). A chain of scopes is searched
// from the innermost outward. Scopes are made per evaluation (usually with
// Heap::NewScope) and are not thread-safe.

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
  // LookupLocal searches this scope's own table only.
  Value* LookupLocal(Symbol name);
  // Find returns the innermost scope of the chain, starting with this one,
  // that binds name; this scope when none does. Assignment writes there.
  Scope* Find(Symbol name);
  // Assign writes name where Find says: the innermost binding of the chain,
  // else a new binding here.
  void Assign(Symbol name, Value value) {
    for (Scope* s = this; s != nullptr; s = s->outer_) {
      if (Value* v = const_cast<Value*>(s->local(name))) {
        *v = value;
        return;
      }
    }
    Set(name, value);
  }
  // Set binds name in this scope's own table, replacing an earlier binding.
  void Set(Symbol name, Value value);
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
  void buildIndex();

  Scope* outer_;
  std::pmr::vector<Binding> objects_;
  // index_ finds names in a scope that has grown past a few bindings (the
  // global scope of a large policy); small scopes are scanned.
  Index* index_ = nullptr;
};

}  // namespace kelvane::object

#endif  // KELVANE_LANG_OBJECT_SCOPE_H_
