#include "cmd/command/alloc_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "base/pages.h"

namespace kelvane::command::allocs {
namespace {

std::atomic<bool> counting{false};
std::atomic<uint64_t> newAllocs{0}, newBytes{0};
// The system's arena blocks are counted by pages itself, always; these
// sum up its counts over the times counting was on.
uint64_t pageBlocks = 0, pageBytes = 0;
pages::Totals pagesAtStart;

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
void* allocate(std::size_t n, std::size_t align) {
  if (counting.load(std::memory_order_relaxed)) {
    newAllocs.fetch_add(1, std::memory_order_relaxed);
    newBytes.fetch_add(n, std::memory_order_relaxed);
  }
  if (n == 0) n = 1;
  if (align > __STDCPP_DEFAULT_NEW_ALIGNMENT__) n = (n + align - 1) / align * align;
  return align > __STDCPP_DEFAULT_NEW_ALIGNMENT__ ? std::aligned_alloc(align, n) : std::malloc(n);
}

void* allocateOrThrow(std::size_t n, std::size_t align) {
  while (true) {
    if (void* p = allocate(n, align)) return p;
    std::new_handler h = std::get_new_handler();
    if (h == nullptr) throw std::bad_alloc();
    h();
  }
}

void* allocateOrNull(std::size_t n, std::size_t align) noexcept {
  try {
    return allocateOrThrow(n, align);
  } catch (...) {
    return nullptr;
  }
}

constexpr std::size_t kPlain = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
#endif


}  // namespace

CountWhile::CountWhile() {
  pagesAtStart = pages::Allocated();
  counting.store(true, std::memory_order_relaxed);
}

CountWhile::~CountWhile() {
  counting.store(false, std::memory_order_relaxed);
  const pages::Totals now = pages::Allocated();
  pageBlocks += now.blocks - pagesAtStart.blocks;
  pageBytes += now.bytes - pagesAtStart.bytes;
}

Count Counted() {
  Count c{newAllocs.load(std::memory_order_relaxed), newBytes.load(std::memory_order_relaxed)};
  c.allocs += pageBlocks;
  c.bytes += pageBytes;
  if (counting.load(std::memory_order_relaxed)) {
    const pages::Totals now = pages::Allocated();
    c.allocs += now.blocks - pagesAtStart.blocks;
    c.bytes += now.bytes - pagesAtStart.bytes;
  }
  return c;
}

}  // namespace kelvane::command::allocs

// The global allocation functions: every form goes to malloc (or
// aligned_alloc) and free, so that any new matches any delete. Builds
// with a sanitizer keep the sanitizer's own, which check that each
// delete matches its new; there only the arena blocks are counted.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
namespace alloc = kelvane::command::allocs;

void* operator new(std::size_t n) { return alloc::allocateOrThrow(n, alloc::kPlain); }
void* operator new[](std::size_t n) { return alloc::allocateOrThrow(n, alloc::kPlain); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return alloc::allocateOrNull(n, alloc::kPlain); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return alloc::allocateOrNull(n, alloc::kPlain); }
void* operator new(std::size_t n, std::align_val_t a) {
  return alloc::allocateOrThrow(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a) {
  return alloc::allocateOrThrow(n, static_cast<std::size_t>(a));
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return alloc::allocateOrNull(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return alloc::allocateOrNull(n, static_cast<std::size_t>(a));
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

#endif  // !__SANITIZE_ADDRESS__ && !__SANITIZE_THREAD__
