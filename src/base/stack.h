#ifndef KELVANE_BASE_STACK_H_
#define KELVANE_BASE_STACK_H_

// How much of the current thread's stack is left, so that recursive walks
// over trees and values stop with an error before the stack runs out.

#include <cstddef>
#include <cstdint>

namespace kelvane::stack {

// kReserve is the stack kept free below the limit: what the work between
// two checks, a library call included, may use.
inline constexpr size_t kReserve = size_t{1} << 20;

// Limit is the lowest address recursion may reach on the calling thread:
// the bottom of its stack plus kReserve (stacks grow downwards).
uintptr_t Limit();

// Size is the size of the calling thread's stack, as far as it is known.
size_t Size();

// Here is an address in the caller's frame.
[[gnu::always_inline]] inline uintptr_t Here() {
  return reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
}

// Low reports whether the calling thread's stack is nearly used up.
bool Low();

// kBigStack is the stack size RunWithBigStack gives: room for the deepest
// trees the parser accepts, touched only as far as it is used.
inline constexpr size_t kBigStack = size_t{512} << 20;

// RunWithBigStack runs fn with a kBigStack stack and returns its result:
// on this thread, switched to a stack of its own, or (under the sanitizers,
// which do not follow such a switch) on a new thread; where neither can be
// had, fn runs here. fn must not let an exception escape.
int RunWithBigStack(int (*fn)(void*), void* arg);

}  // namespace kelvane::stack

#endif  // KELVANE_BASE_STACK_H_
