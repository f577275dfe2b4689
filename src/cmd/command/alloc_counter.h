#ifndef KELVANE_CMD_COMMAND_ALLOC_COUNTER_H_
#define KELVANE_CMD_COMMAND_ALLOC_COUNTER_H_

// Counting what the process allocates, for the benchmarks of the test
// command. The program that links this replaces the global operator new
// and delete (all their forms, over malloc and free); while counting is
// on, every allocation by operator new on any thread adds to the counts,
// and so do the arena blocks that come straight from the system
// (pages::Allocate). Off, an allocation costs one relaxed load more.
// Builds with a sanitizer keep its operator new: they count the arena
// blocks only.

#include <cstdint>

namespace kelvane::command::allocs {

struct Count {
  uint64_t allocs = 0;
  uint64_t bytes = 0;
};

// CountWhile turns counting on for as long as it lives; one at a time.
class CountWhile {
 public:
  CountWhile();
  ~CountWhile();
  CountWhile(const CountWhile&) = delete;
  CountWhile& operator=(const CountWhile&) = delete;
};

// Counted is what was allocated while counting was on, over the life of
// the process.
Count Counted();

}  // namespace kelvane::command::allocs

#endif  // KELVANE_CMD_COMMAND_ALLOC_COUNTER_H_
