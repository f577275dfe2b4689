// Evaluation speed of compiled programs: a loop, a quantifier over many
// maps, and a policy of many rules. Heap allocations are counted with a
// replaced global operator new.

#include <atomic>
#include <cstdlib>
#include <new>

#include <benchmark/benchmark.h>

#include "compiled.h"

namespace {
// Each benchmark compiles its source once, then evaluates it in the timed loop on a fresh heap and
// scope. The loop and quantifier benchmarks stop the clock while they build and free their data;
// the rules benchmark goes through run, so its time includes making the heap and scope. The
// allocation counter covers the whole process, and only the loop benchmark reads it, as a
// difference around Eval.
std::atomic<uint64_t> allocations{0};
}  // namespace

// Relaxed order is enough because only the total matters. A size of 0 becomes 1 because malloc(0)
// may return null, which would look like exhausted memory and throw.
void* operator new(size_t n) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace kelvane::bench {
namespace {

using object::Value;

// run evaluates the program once with globals made by setup.
template <class Setup>
bool run(const Program& p, Setup setup) {
  const eval::testing::Run run;
  setup(*run.Heap, run.Globals);
  Result<bool> r = eval::testing::EvaluateIn(p, run);
  return r.ok() && *r;
}

void BM_Loop(benchmark::State& state) {
  const int64_t n = state.range(0);
  auto p = compile(
      "sum = func() { s = 0\nfor xs as x { s += x * x % 7 }\nreturn s }\n"
      "main = rule { sum() >= 0 }\n");
  auto setup = [n](object::Heap& heap, object::Scope* g) {
    object::ListObj* xs = heap.NewList(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) xs->elts().push_back(Value::Int(i));
    g->Set(object::Intern("xs"), Value::Ref(xs));
  };
  // Allocations of one evaluation beyond those of an empty loop body.
  uint64_t per_eval = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto run = std::make_unique<eval::testing::Run>();
    setup(*run->Heap, run->Globals);
    const uint64_t before = allocations.load();
    state.ResumeTiming();
    Result<bool> r = eval::testing::EvaluateIn(*p, *run);
    state.PauseTiming();
    per_eval = allocations.load() - before;
    if (!r.ok() || !*r) state.SkipWithError("evaluation failed");
    run.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["allocs_per_eval"] = static_cast<double>(per_eval);
  state.counters["ns_per_iter"] = benchmark::Counter(
      static_cast<double>(state.iterations() * n), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Loop)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_Quantifier(benchmark::State& state) {
  const int64_t n = 100000;
  auto p = compile(
      "main = rule { all resources as r { r.size <= 64 and r.tags contains \"owner\" } }\n");
  for (auto _ : state) {
    state.PauseTiming();
    auto run = std::make_unique<eval::testing::Run>();
    object::Heap* heap = run->Heap.get();
    object::ListObj* rs = heap->NewList(n);
    for (int64_t i = 0; i < n; ++i) {
      object::MapObj* tags = heap->NewMap(4);
      for (const char* t : {"owner", "cost_center", "team", "env"}) tags->Set(heap->String(t), heap->String("x"));
      object::MapObj* r = heap->NewMap(2);
      r->Set(heap->String("size"), Value::Int(i % 64));
      r->Set(heap->String("tags"), Value::Ref(tags));
      rs->elts().push_back(Value::Ref(r));
    }
    run->Globals->Set(object::Intern("resources"), Value::Ref(rs));
    state.ResumeTiming();
    Result<bool> r = eval::testing::EvaluateIn(*p, *run);
    state.PauseTiming();
    if (!r.ok() || !*r) state.SkipWithError("evaluation failed");
    run.reset();
    state.ResumeTiming();
  }
  state.counters["ns_per_element"] = benchmark::Counter(
      static_cast<double>(state.iterations() * n), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Quantifier)->Unit(benchmark::kMillisecond);

void BM_Rules(benchmark::State& state) {
  std::string src;
  std::string all = "main = rule {";
  for (int i = 0; i < 1000; ++i) {
    src += "r" + std::to_string(i) + " = rule { " + std::to_string(i) + " >= 0 and \"a\" != \"b\" }\n";
    // The first name takes no joiner, giving "main = rule { r0 and r1". Every rule is true, so no
    // false operand can end the chain early.
    all += (i ? " and r" : " r") + std::to_string(i);
  }
  src += all + " }\n";
  auto p = compile(src);
  for (auto _ : state) {
    if (!run(*p, [](object::Heap&, object::Scope*) {})) state.SkipWithError("evaluation failed");
  }
}
BENCHMARK(BM_Rules)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kelvane::bench

BENCHMARK_MAIN();
