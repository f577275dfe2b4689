#include "lang/object/list.h"

#include <new>

namespace kelvane::object {

ListObj::Body* ListObj::newBody(std::pmr::memory_resource* r) {
  // The body lives in the heap's memory, like the list, and is never
  // destroyed: the heap releases its memory at once.
  return new (r->allocate(sizeof(Body), alignof(Body))) Body(r);
}

ListObj::ListObj(std::pmr::memory_resource* r) : ContainerObj(kType, false, 0), body_(newBody(r)) {}

void ListObj::fill() {
  const LazySource* source = links_->source;
  lazy_ = false;
  body_ = newBody(source->resource());
  source->FillList(*this, token_);
}

void ListObj::Unshare() {
  materialize();
  if (body_->pins == 0) return;
  std::pmr::vector<Value> fresh(body_->elts, body_->elts.get_allocator());
  body_->elts.swap(fresh);  // the pinned buffer is not freed: heap memory is released at once
  body_->pins = 0;
  ++body_->gen;
}

}  // namespace kelvane::object
