#ifndef KELVANE_LANG_AST_ARENA_H_
#define KELVANE_LANG_AST_ARENA_H_

// Arena is a bump allocator for syntax-tree nodes. Everything in it is
// trivially destructible and freed at once with the arena. Not thread-safe
// while it is being filled; read-only sharing afterwards is fine.

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace kelvane::ast {

class Arena {
 public:
  Arena() = default;
  ~Arena();
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  template <class T, class... A>
  T* New(A&&... a) {
    static_assert(std::is_trivially_destructible_v<T>);
    return new (allocate(sizeof(T), alignof(T))) T(std::forward<A>(a)...);
  }

  // Array copies items into the arena.
  template <class T>
  std::span<T> Array(const std::vector<T>& items) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (items.empty()) return {};
    T* p = static_cast<T*>(allocate(sizeof(T) * items.size(), alignof(T)));
    std::memcpy(p, items.data(), sizeof(T) * items.size());
    return {p, items.size()};
  }

  // Uninit returns room for n trivial values, to be filled by the caller.
  template <class T>
  std::span<T> Uninit(size_t n) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (n == 0) return {};
    return {static_cast<T*>(allocate(sizeof(T) * n, alignof(T))), n};
  }

  std::string_view Copy(std::string_view s) {
    if (s.empty()) return {};
    char* p = static_cast<char*>(allocate(s.size(), 1));
    std::memcpy(p, s.data(), s.size());
    return {p, s.size()};
  }

  // Bytes is the memory the arena holds.
  size_t Bytes() const { return bytes_; }

 private:
  void* allocate(size_t n, size_t align) {
    size_t pad = (align - reinterpret_cast<uintptr_t>(cur_) % align) % align;
    if (cur_ == nullptr || pad + n > static_cast<size_t>(end_ - cur_)) {
      grow(n + align);
      pad = (align - reinterpret_cast<uintptr_t>(cur_) % align) % align;
    }
    void* p = cur_ + pad;
    cur_ += pad + n;
    return p;
  }
  void grow(size_t atLeast);

  struct Chunk {
    char* data;
    size_t size;
    bool huge;
  };
  std::vector<Chunk> blocks_;
  char* cur_ = nullptr;
  char* end_ = nullptr;
  size_t nextBlock_ = 16 * 1024;
  size_t bytes_ = 0;
};

}  // namespace kelvane::ast

#endif  // KELVANE_LANG_AST_ARENA_H_
