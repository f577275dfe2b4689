#include "lang/ast/arena.h"

#include <algorithm>

namespace kelvane::ast {

void Arena::grow(size_t at_least) {
  size_t size = std::max(next_block_, at_least);
  next_block_ = std::min<size_t>(next_block_ * 2, 4 << 20);
  blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
  cur_ = blocks_.back().get();
  end_ = cur_ + size;
  bytes_ += size;
}

}  // namespace kelvane::ast
