#include "lang/object/heap.h"

#include <cstring>
#include <new>

#include "base/pages.h"

namespace kelvane::object {

// The first block is small so that short evaluations stay cheap; the
// resource grows its blocks geometrically from there.
namespace {

// Blocks from this size up come from huge pages.
constexpr size_t kHugeFrom = 1u << 20;

size_t hugeSize(size_t bytes) { return (bytes + pages::kHugePage - 1) / pages::kHugePage * pages::kHugePage; }

}  // namespace

void* Heap::Upstream::do_allocate(size_t bytes, size_t align) {
  // Subtracting keeps the test free of overflow, as used_ cannot exceed a nonzero limit_. With a
  // limit of 10000 and 6000 used, a block of 4000 passes and one of 4001 throws.
  if (limit_ != 0 && bytes > limit_ - used_) throw MemoryLimitError(limit_);
  void* p = nullptr;
  if (bytes >= kHugeFrom && align <= pages::kHugePage) {
    if ((p = pages::Allocate(hugeSize(bytes)))) huge_.push_back(p);
  }
  if (p == nullptr) p = ::operator new(bytes, std::align_val_t(align));
  used_ += bytes;
  return p;
}

void Heap::Upstream::do_deallocate(void* p, size_t bytes, size_t align) {
  used_ -= bytes;
  // The size alone cannot tell where a block came from, since a large request falls back to
  // operator new when pages::Allocate gives null; huge_ decides.
  for (void*& h : huge_) {
    if (h == p) {
      pages::Free(p, hugeSize(bytes));
      h = huge_.back();
      huge_.pop_back();
      return;
    }
  }
  ::operator delete(p, std::align_val_t(align));
}

Heap::Heap(size_t limit) : upstream_(limit), arena_(4096, &upstream_) {}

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
  l->elts().reserve(capacity);
  return l;
}

void* Heap::Local(const void* key) const {
  for (const auto& [k, v] : locals_) {
    if (k == key) return v;
  }
  return nullptr;
}

void Heap::SetLocal(const void* key, void* value) {
  for (auto& [k, v] : locals_) {
    if (k == key) {
      v = value;
      return;
    }
  }
  locals_.emplace_back(key, value);
}

MapObj* Heap::NewMap(size_t capacity) {
  MapObj* m = New<MapObj>(resource());
  m->Reserve(capacity);
  return m;
}

}  // namespace kelvane::object
