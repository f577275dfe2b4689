#include "base/pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

namespace kelvane::pages {
namespace {

std::atomic<size_t> allocatedBlocks{0}, allocatedBytes{0};

}  // namespace

void* Allocate(size_t size) {
  const size_t span = size + kHugePage;
  void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + kHugePage - 1) & ~(uintptr_t{kHugePage} - 1);
  if (aligned > start) munmap(raw, aligned - start);
  const uintptr_t end = start + span;
  if (end > aligned + size) munmap(reinterpret_cast<void*>(aligned + size), end - aligned - size);
  void* p = reinterpret_cast<void*>(aligned);
  madvise(p, size, MADV_HUGEPAGE);
  allocatedBlocks.fetch_add(1, std::memory_order_relaxed);
  allocatedBytes.fetch_add(size, std::memory_order_relaxed);
  return p;
}

void Free(void* p, size_t size) {
  if (p != nullptr) munmap(p, size);
}

size_t Shrink(void* p, size_t size, size_t to) {
  const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t kept = (to + page - 1) / page * page;
  if (kept >= size) return size;
  munmap(static_cast<char*>(p) + kept, size - kept);
  return kept;
}

void* Grow(void* p, size_t size, size_t to) {
  void* q = Allocate(to);
  if (q == nullptr) return nullptr;
  // The old pages replace the start of the new block, which stays aligned
  // for huge pages.
  if (mremap(p, size, size, MREMAP_MAYMOVE | MREMAP_FIXED, q) == MAP_FAILED) {
    Free(q, to);
    return nullptr;
  }
  return q;
}

Totals Allocated() {
  return {allocatedBlocks.load(std::memory_order_relaxed), allocatedBytes.load(std::memory_order_relaxed)};
}

}  // namespace kelvane::pages
