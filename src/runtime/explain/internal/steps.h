#ifndef KELVANE_RUNTIME_EXPLAIN_INTERNAL_STEPS_H_
#define KELVANE_RUNTIME_EXPLAIN_INTERNAL_STEPS_H_

// How both forms of an explanation read its steps.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/explain/explain.h"

namespace kelvane::explain::internal {

// Levels reads the depths of a tree's steps in order, as both forms nest
// them: a step's level is its depth below the first step, and never more
// than one below the step before it. For a tree as the recorder makes it
// that is each step's Depth; a tree whose depths jump still nests, each
// step under the one before it, rather than opening levels without a step.
class Levels {
 public:
  explicit Levels(const Tree& tree) : root_(tree.empty() ? 0 : tree.Steps.front().Depth) {}

  // Next is the level of the next step: 0 for the first, and for any later
  // step no deeper than the first.
  size_t Next(const Step& s) {
    const size_t below = s.Depth > root_ ? s.Depth - root_ : 0;
    const size_t level = first_ ? 0 : std::min(below, last_ + 1);
    first_ = false;
    last_ = level;
    return level;
  }

 private:
  const uint32_t root_;
  bool first_ = true;
  size_t last_ = 0;
};

// Position is the step's position, "-" when it has none.
inline std::string_view Position(const Step& s) {
  return s.Position.empty() ? std::string_view("-") : std::string_view(s.Position);
}

}  // namespace kelvane::explain::internal

#endif  // KELVANE_RUNTIME_EXPLAIN_INTERNAL_STEPS_H_
