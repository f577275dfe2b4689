#include "base/stack.h"

#include <pthread.h>

#if defined(__SANITIZE_ADDRESS__)
#define KELVANE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELVANE_ADDRESS_SANITIZER 1
#endif
#endif

namespace kelvane::stack {
namespace {

// The limit and size of each thread's stack, found on first use.
thread_local uintptr_t limit = 0;
thread_local size_t stackSize = 0;

uintptr_t findLimit() {
  pthread_attr_t attr;
  void* low = nullptr;
  size_t size = 0;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    pthread_attr_getstack(&attr, &low, &size);
    pthread_attr_destroy(&attr);
  }
  const uintptr_t here = Here();
  const uintptr_t bottom = reinterpret_cast<uintptr_t>(low);
  // Unknown bounds, or an unlimited main stack reported as huge: assume
  // 8 MiB from here.
  if (low == nullptr || here < bottom || here - bottom > (size_t{64} << 30)) {
    stackSize = size_t{8} << 20;
    return here > (size_t{8} << 20) ? here - (size_t{8} << 20) + kReserve : here;
  }
#if defined(KELVANE_ADDRESS_SANITIZER)
  // The address sanitizer cannot unwind an exception from deeper than
  // 64 MiB into a stack: use no more than that.
  constexpr size_t kSanitizerMax = size_t{56} << 20;
  if (size > kSanitizerMax) {
    low = reinterpret_cast<void*>(bottom + size - kSanitizerMax);
    size = kSanitizerMax;
  }
#endif
  stackSize = size;
  // A small stack keeps a quarter of itself in reserve.
  const size_t reserve = size / 4 < kReserve ? size / 4 : kReserve;
  return reinterpret_cast<uintptr_t>(low) + reserve;
}

struct call {
  int (*fn)(void*);
  void* arg;
  int result;
};

void* trampoline(void* p) {
  auto* c = static_cast<call*>(p);
  c->result = c->fn(c->arg);
  return nullptr;
}

}  // namespace

uintptr_t Limit() {
  if (limit == 0) limit = findLimit();
  return limit;
}

size_t Size() {
  Limit();
  return stackSize;
}

bool Low() { return Here() < Limit(); }

int RunWithBigStack(int (*fn)(void*), void* arg) {
  call c{fn, arg, 0};
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return fn(arg);
  pthread_t thread;
  const bool started = pthread_attr_setstacksize(&attr, kBigStack) == 0 &&
                       pthread_create(&thread, &attr, trampoline, &c) == 0;
  pthread_attr_destroy(&attr);
  if (!started) return fn(arg);
  pthread_join(thread, nullptr);
  return c.result;
}

}  // namespace kelvane::stack
