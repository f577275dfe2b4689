#include "lang/object/heap.h"

#include <cstring>

namespace kelvane::object {

// The first block is small so that short evaluations stay cheap; the
// resource grows its blocks geometrically from there.
Heap::Heap() : arena_(4096) {}

Heap::~Heap() {
  for (auto it = dtors_.rbegin(); it != dtors_.rend(); ++it) it->destroy(it->p);
}

std::string_view Heap::Copy(std::string_view s) {
  if (s.empty()) return {};
  char* p = static_cast<char*>(arena_.allocate(s.size(), 1));
  std::memcpy(p, s.data(), s.size());
  return {p, s.size()};
}

UndefinedObj* Heap::NewUndefined(std::span<const token::Pos> pos) {
  UndefinedObj* u = New<UndefinedObj>(resource());
  u->pos.assign(pos.begin(), pos.end());
  return u;
}

ListObj* Heap::NewList(size_t capacity) {
  ListObj* l = New<ListObj>(resource());
  l->elts.reserve(capacity);
  return l;
}

MapObj* Heap::NewMap(size_t capacity) {
  MapObj* m = New<MapObj>(resource());
  m->Reserve(capacity);
  return m;
}

}  // namespace kelvane::object
