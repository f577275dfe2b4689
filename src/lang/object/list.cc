#include "lang/object/list.h"

#include <new>

namespace kelvane::object {

ListObj::Body* ListObj::newBody(std::pmr::memory_resource* r, const LazySource* source) {
  // The body lives in the heap's memory, like the list, and is never
  // destroyed: the heap releases its memory at once.
  return new (r->allocate(sizeof(Body), alignof(Body))) Body(r, source);
}

ListObj::ListObj(std::pmr::memory_resource* r) : ContainerObj(kType, newBody(r)) {}

void ListObj::fill() {
  const LazySource* s = source();
  setBody(newBody(s->resource(), s));
  s->FillList(*this, token_);
}

void ListObj::Unshare() {
  materialize();
  Body& b = *body();
  if (b.pins == 0) return;
  std::pmr::vector<Value> fresh(b.elts, b.elts.get_allocator());
  b.elts.swap(fresh);  // the pinned buffer is not freed: heap memory is released at once
  b.pins = 0;
  ++b.gen;
}

}  // namespace kelvane::object
