// Writing traces: the rule-trace report and the JSON form of the trace of
// `main = rule { true and true and ... }` with N operands. Such a trace
// holds the chain again on every level, so its text grows with N squared;
// writing it must take time in proportion to that text (the bytes per
// second stay the same as N grows) and memory independent of it.

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

#include "base/json_writer.h"
#include "base/sink.h"
#include "base/stack.h"
#include "compiled.h"
#include "runtime/trace/report.h"

namespace kelvane::bench {
namespace {

struct Traced {
  std::unique_ptr<Program> program;  // declared first: the trace refers to it
  trace::Trace trace;
};

// Discard counts what it is given and keeps none of it.
class Discard final : public io::Sink {
  Error write(std::string_view) override { return Error(); }
};

const Traced& traced(int n) {
  static std::map<int, std::unique_ptr<Traced>> done;
  auto& t = done[n];
  if (t != nullptr) return *t;
  t = std::make_unique<Traced>();
  std::string src = "main = rule { true";
  for (int i = 1; i < n; ++i) src += " and true";
  src += " }";
  struct Job {
    Traced* t;
    std::string src;
  } job{t.get(), src};
  // The evaluation recurses along the chain.
  stack::RunWithBigStack(
      [](void* p) {
        auto* job = static_cast<Job*>(p);
        job->t->program = compile(job->src, "chain.kelvane");
        (void)eval::testing::Evaluate(*job->t->program, {.Trace = &job->t->trace});
        return 0;
      },
      &job);
  return *t;
}

void BM_Report(benchmark::State& state) {
  const Traced& t = traced(static_cast<int>(state.range(0)));
  const trace::RuleReport report{&t.program->FileSet, "", &*t.trace.Rules, std::nullopt};
  uint64_t bytes = 0;
  for (auto _ : state) {
    Discard out;
    report.Write(out);
    bytes += out.Written();
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_Report)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

void BM_JSON(benchmark::State& state) {
  const Traced& t = traced(static_cast<int>(state.range(0)));
  uint64_t bytes = 0;
  for (auto _ : state) {
    Discard out;
    json::Writer w(&out);
    t.trace.WriteJSON(w);
    (void)w.Finish();
    bytes += out.Written();
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_JSON)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelvane::bench

BENCHMARK_MAIN();
