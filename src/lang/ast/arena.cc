#include "lang/ast/arena.h"

#include <algorithm>

#include "base/pages.h"

namespace kelvane::ast {

// Blocks double from 16 KiB; from 2 MiB on they are huge-page blocks, so a
// large tree costs a few page faults per megabyte instead of hundreds.
void Arena::grow(size_t atLeast) {
  size_t size = std::max(nextBlock_, atLeast);
  nextBlock_ = std::min<size_t>(nextBlock_ * 2, 8 << 20);
  Chunk b{nullptr, size, false};
  if (size >= pages::kHugePage) {
    b.size = (size + pages::kHugePage - 1) / pages::kHugePage * pages::kHugePage;
    b.data = static_cast<char*>(pages::Allocate(b.size));
    b.huge = b.data != nullptr;
  }
  if (b.data == nullptr) {
    b.size = size;
    b.data = new char[size];
  }
  blocks_.push_back(b);
  cur_ = b.data;
  end_ = b.data + b.size;
  bytes_ += b.size;
}

Arena::~Arena() {
  for (const Chunk& b : blocks_) {
    if (b.huge) {
      pages::Free(b.data, b.size);
    } else {
      delete[] b.data;
    }
  }
}

}  // namespace kelvane::ast
