#ifndef KELVANE_LANG_OBJECT_HEAP_H_
#define KELVANE_LANG_OBJECT_HEAP_H_

// Heap is the arena of one evaluation: every cell, scope and string of the
// evaluation is allocated from it and everything is released at once when
// the Heap is destroyed, reference cycles included (a list appended to
// itself costs nothing special). Nothing is freed earlier: a loop's garbage
// lives until the evaluation ends (the evaluator reuses the scopes of its
// ended frames itself). Whatever keeps values of an evaluation
// (a trace, a result) must keep its Heap alive.
//
// A Heap is used by one thread at a time.

#include <cstddef>
#include <memory_resource>
#include <new>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "lang/object/map.h"
#include "lang/object/objects.h"
#include "lang/object/scope.h"
#include "lang/object/value.h"

namespace kelvane::object {

// MemoryLimitError is thrown by a Heap whose evaluation needs more memory
// than its limit allows.
class MemoryLimitError : public std::bad_alloc {
 public:
  explicit MemoryLimitError(size_t limit) : limit(limit) {}
  const char* what() const noexcept override { return "memory limit reached"; }
  size_t limit;
};

class Heap {
 public:
  // limit caps the memory the heap takes from the system (0: no cap);
  // past it, allocation throws MemoryLimitError.
  explicit Heap(size_t limit = 0);
  ~Heap();
  Heap(const Heap&) = delete;
  Heap& operator=(const Heap&) = delete;

  // New makes a T in the heap. Its destructor runs when the heap is
  // destroyed (in reverse order of creation), unless T is trivially
  // destructible or declares kArenaOwned, a promise that it holds only
  // memory of this heap's resource().
  template <class T, class... A>
  T* New(A&&... a) {
    T* p = new (arena_.allocate(sizeof(T), alignof(T))) T(std::forward<A>(a)...);
    if constexpr (!std::is_trivially_destructible_v<T> && !arenaOwned<T>()) {
      dtors_.push_back({p, [](void* q) { static_cast<T*>(q)->~T(); }});
    }
    return p;
  }

  // limit is the cap given to the constructor (0: none).
  size_t limit() const { return upstream_.limit(); }

  // resource is the heap's memory, for containers of arena-owned cells.
  std::pmr::memory_resource* resource() { return &arena_; }

  // Copy copies s into the heap.
  std::string_view Copy(std::string_view s);

  // The factories of the cells that need the heap's memory.
  StringObj* NewString(std::string_view s) { return New<StringObj>(Copy(s)); }
  UndefinedObj* NewUndefined(std::span<const token::Pos> pos = {});
  ListObj* NewList(size_t capacity = 0);
  MapObj* NewMap(size_t capacity = 0);
  // NewLazyMap and NewLazyList make a map or a list that fills itself
  // from source (lazy.h); the source must outlive the heap.
  MapObj* NewLazyMap(const LazySource* source, uint32_t token) { return New<MapObj>(source->links(), token); }
  ListObj* NewLazyList(const LazySource* source, uint32_t token) { return New<ListObj>(source->links(), token); }
  Scope* NewScope(Scope* outer) { return New<Scope>(outer, resource()); }

  // Local returns what SetLocal stored under key, or nullptr. Code that
  // fills the heap keeps its per-evaluation state here (an import's cache
  // of the keys of its document, say); key is an address that code owns.
  void* Local(const void* key) const;
  void SetLocal(const void* key, void* value);

  // String and Undefined are the Values of new cells.
  Value String(std::string_view s) { return Value::Ref(NewString(s)); }
  Value Undefined(std::span<const token::Pos> pos = {}) { return Value::Ref(NewUndefined(pos)); }

 private:
  template <class T>
  static constexpr bool arenaOwned() {
    if constexpr (requires { T::kArenaOwned; }) {
      return T::kArenaOwned;
    } else {
      return false;
    }
  }

  struct Dtor {
    void* p;
    void (*destroy)(void*);
  };

  // Upstream gives the arena its blocks: the large ones on huge pages, as
  // touching fresh pages one by one is slow.
  class Upstream final : public std::pmr::memory_resource {
   public:
    explicit Upstream(size_t limit) : limit_(limit) {}
    size_t limit() const { return limit_; }

   private:
    void* do_allocate(size_t bytes, size_t align) override;
    void do_deallocate(void* p, size_t bytes, size_t align) override;
    bool do_is_equal(const std::pmr::memory_resource& o) const noexcept override { return this == &o; }
    std::vector<void*> huge_;  // the blocks on huge pages
    size_t limit_;
    size_t used_ = 0;
  };

  Upstream upstream_;
  std::pmr::monotonic_buffer_resource arena_;
  std::vector<Dtor> dtors_;
  std::vector<std::pair<const void*, void*>> locals_;
};

}  // namespace kelvane::object

#endif  // KELVANE_LANG_OBJECT_HEAP_H_
