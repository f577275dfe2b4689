#ifndef KELVANE_BASE_PAGES_H_
#define KELVANE_BASE_PAGES_H_

// Large blocks of memory for arenas. Touching fresh memory costs a page
// fault per page; blocks from here are backed by huge pages where the
// system allows it, so a few faults fill megabytes.

#include <cstddef>

namespace kelvane::pages {

inline constexpr size_t kHugePage = 2u << 20;

// Allocate returns size bytes (a multiple of kHugePage), aligned to
// kHugePage, or nullptr when the system refuses.
void* Allocate(size_t size);
void Free(void* p, size_t size);
// Shrink gives back the pages of a block from Allocate past its first to
// bytes (rounded up to a page); the block stays where it is and is freed
// later with Free(p, what Shrink returns). It returns the new size.
size_t Shrink(void* p, size_t size, size_t to);
// Grow returns a block of to bytes (a multiple of kHugePage, larger than
// size) whose start holds the pages of the block p of size bytes, moved
// there without a copy, so what was touched stays touched; p is gone. On
// failure it returns nullptr and p is as it was.
void* Grow(void* p, size_t size, size_t to);

// Allocated counts what Allocate has handed out over the life of the
// process: blocks and their bytes, frees not taken off. Thread-safe.
struct Totals {
  size_t blocks = 0;
  size_t bytes = 0;
};
Totals Allocated();

}  // namespace kelvane::pages

#endif  // KELVANE_BASE_PAGES_H_
