#include "base/stack.h"

#include <pthread.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define KELVANE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELVANE_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define KELVANE_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KELVANE_THREAD_SANITIZER 1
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

struct Call {
  int (*fn)(void*);
  void* arg;
  int result;
};

void* trampoline(void* p) {
  auto* c = static_cast<Call*>(p);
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

namespace {

// onThread runs c on a new thread with a kBigStack stack.
bool onThread(Call& c) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_t thread;
  const bool started = pthread_attr_setstacksize(&attr, kBigStack) == 0 &&
                       pthread_create(&thread, &attr, trampoline, &c) == 0;
  pthread_attr_destroy(&attr);
  if (started) pthread_join(thread, nullptr);
  return started;
}

#if !defined(KELVANE_ADDRESS_SANITIZER) && !defined(KELVANE_THREAD_SANITIZER)
thread_local Call* switched = nullptr;

void switchedEntry() { trampoline(switched); }

// onOwnStack runs c on this thread, switched to a kBigStack stack of its
// own: no thread to start and no second malloc arena, which would cost a
// short command a noticeable share of its time.
bool onOwnStack(Call& c) {
  void* mem = ::mmap(nullptr, kBigStack, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
  if (mem == MAP_FAILED) return false;
  const auto page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  ucontext_t caller, callee;
  if (::mprotect(mem, page, PROT_NONE) != 0 || ::getcontext(&callee) != 0) {
    ::munmap(mem, kBigStack);
    return false;
  }
  callee.uc_stack.ss_sp = mem;
  callee.uc_stack.ss_size = kBigStack;
  callee.uc_link = &caller;
  ::makecontext(&callee, switchedEntry, 0);
  const uintptr_t savedLimit = limit;
  const size_t savedSize = stackSize;
  limit = reinterpret_cast<uintptr_t>(mem) + page + kReserve;
  stackSize = kBigStack;
  Call* savedCall = switched;
  switched = &c;
  const bool ok = ::swapcontext(&caller, &callee) == 0;
  switched = savedCall;
  limit = savedLimit;
  stackSize = savedSize;
  ::munmap(mem, kBigStack);
  return ok;
}
#else
// The sanitizers do not follow a switch of stacks: they get a thread.
bool onOwnStack(Call&) { return false; }
#endif

}  // namespace

int RunWithBigStack(int (*fn)(void*), void* arg) {
  Call c{fn, arg, 0};
  if (onOwnStack(c) || onThread(c)) return c.result;
  return fn(arg);
}

}  // namespace kelvane::stack
