#ifndef KELVANE_RUNTIME_EVAL_INTERNAL_ITERATE_H_
#define KELVANE_RUNTIME_EVAL_INTERNAL_ITERATE_H_

// The element iteration shared by for loops and quantifiers.

#include "runtime/eval/internal/messages.h"
#include "runtime/eval/internal/state.h"

namespace kelvane::eval::internal {

// ForEach evaluates coll and, for each element, binds name (and name2) in
// scope's own table and calls step, which returns whether to go on. The
// elements are those of the collection when the iteration starts: changes
// made by the body work on a fresh copy of the collection.
template <class Step>
void ForEach(State& s, const ast::Expr* coll, const ast::Ident* name, const ast::Ident* name2,
             Scope* scope, Step step) {
  const Value c = EvalExpr(s, coll, scope);
  const object::Symbol first = Sym(name);
  if (auto* l = c.TryAs<object::ListObj>()) {
    uint32_t gen;
    const std::span<const Value> elts = l->Pin(gen);
    struct Unpin {
      object::ListObj* l;
      uint32_t gen;
      ~Unpin() { l->Unpin(gen); }
    } guard{l, gen};
    // The names are bound over and over at the same slots.
    uint32_t slot = Scope::kNoSlot, slot2 = Scope::kNoSlot;
    if (name2 == nullptr) {
      for (const Value& v : elts) {
        scope->SetAt(first, v, slot);
        if (!step()) return;
      }
      return;
    }
    const object::Symbol second = Sym(name2);
    for (size_t i = 0; i < elts.size(); ++i) {
      scope->SetAt(first, Value::Int(static_cast<int64_t>(i)), slot);
      scope->SetAt(second, elts[i], slot2);
      if (!step()) return;
    }
    return;
  }
  if (auto* m = c.TryAs<object::MapObj>()) {
    uint32_t gen;
    const std::span<const object::MapEntry> entries = m->Pin(gen);
    struct Unpin {
      object::MapObj* m;
      uint32_t gen;
      ~Unpin() { m->Unpin(gen); }
    } guard{m, gen};
    uint32_t slot = Scope::kNoSlot, slot2 = Scope::kNoSlot;
    const object::Symbol second = name2 != nullptr ? Sym(name2) : first;
    for (const object::MapEntry& e : entries) {
      scope->SetAt(first, e.key, slot);
      if (name2 != nullptr) scope->SetAt(second, e.value, slot2);
      if (!step()) return;
    }
    return;
  }
  Fail(s, coll->Pos(), msg::NotIterable(object::TypeString(c.type())));
}

}  // namespace kelvane::eval::internal

#endif  // KELVANE_RUNTIME_EVAL_INTERNAL_ITERATE_H_
