// Regular expressions in a policy over a large plan: every one of 200,000
// resource changes has its owner tag checked against a pattern, beside the
// same policy without that check. The pattern is a literal, a variable, or
// one of two texts read from the data.
//
//   regex_bench --benchmark_filter=Plan

#include <string>

#include <benchmark/benchmark.h>

#include "compiled.h"
#include "lang/object/objects.h"

namespace kelvane::bench {
namespace {

using object::Value;

constexpr int kResources = 200000;

// plan builds the global plan: resource_changes, each with a type, an
// address and after.tags (env, app, owner), and patterns, a list of the
// two owner patterns that the data-driven policy picks from.
void plan(object::Heap& heap, object::Scope* globals) {
  static const char* const kTypes[] = {"vm", "disk", "bucket", "network"};
  static const char* const kEnvs[] = {"prod", "staging", "dev"};
  object::ListObj* changes = heap.NewList(kResources);
  for (int i = 0; i < kResources; ++i) {
    const std::string n = std::to_string(i);
    object::MapObj* tags = heap.NewMap();
    tags->Set(heap.String("env"), heap.String(kEnvs[i % 3]));
    tags->Set(heap.String("app"), heap.String("app-" + std::to_string(i % 500)));
    tags->Set(heap.String("owner"), heap.String("team.member" + std::string(1, 'a' + i % 26) + "@example.com"));
    object::MapObj* after = heap.NewMap();
    after->Set(heap.String("name"), heap.String("r" + n));
    after->Set(heap.String("tags"), Value::Ref(tags));
    object::MapObj* rc = heap.NewMap();
    rc->Set(heap.String("address"), heap.String("module.app." + std::string(kTypes[i % 4]) + ".r" + n));
    rc->Set(heap.String("type"), heap.String(kTypes[i % 4]));
    rc->Set(heap.String("index"), Value::Int(i));
    rc->Set(heap.String("after"), Value::Ref(after));
    changes->elts().push_back(Value::Ref(rc));
  }
  object::MapObj* p = heap.NewMap();
  p->Set(heap.String("resource_changes"), Value::Ref(changes));
  globals->Set(object::Intern("plan"), Value::Ref(p));
  object::ListObj* patterns = heap.NewList(2);
  patterns->elts().push_back(heap.String("^[a-z.]+@example\\.com$"));
  patterns->elts().push_back(heap.String("^[a-z.]+@example\\.org$|^[a-z.]+@example\\.com$"));
  globals->Set(object::Intern("patterns"), Value::Ref(patterns));
}

// policy is the plan policy with owner as its last check, or none.
std::string policy(const std::string& owner) {
  std::string src =
      "kinds = [\"vm\", \"disk\", \"bucket\", \"network\"]\n"
      "main = rule {\n"
      "\tall plan.resource_changes as rc {\n"
      "\t\trc.type in kinds and\n"
      "\t\trc.index >= 0 and\n"
      "\t\trc.after.tags.env is not \"\"";
  if (!owner.empty()) src += " and\n\t\t" + owner;
  return src + "\n\t}\n}\n";
}

void evaluate(benchmark::State& state, const std::string& src) {
  auto p = compile(src);
  for (auto _ : state) {
    state.PauseTiming();
    auto run = std::make_unique<eval::testing::Run>();
    plan(*run->Heap, run->Globals);
    state.ResumeTiming();
    Result<bool> r = eval::testing::EvaluateIn(*p, *run);
    state.PauseTiming();
    if (!r.ok() || !*r) state.SkipWithError(r.ok() ? "the policy failed" : r.error().Message().c_str());
    run.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kResources);
}

void BM_PlanWithoutMatches(benchmark::State& state) { evaluate(state, policy("")); }
BENCHMARK(BM_PlanWithoutMatches)->Unit(benchmark::kMillisecond);

void BM_PlanMatchesLiteral(benchmark::State& state) {
  evaluate(state, policy("rc.after.tags.owner matches \"^[a-z.]+@example\\\\.com$\""));
}
BENCHMARK(BM_PlanMatchesLiteral)->Unit(benchmark::kMillisecond);

// The pattern is a variable's value: the same text at every check.
void BM_PlanMatchesVariable(benchmark::State& state) {
  evaluate(state, "owner = \"^[a-z.]+@example\\\\.com$\"\n" +
                      policy("rc.after.tags.owner matches owner"));
}
BENCHMARK(BM_PlanMatchesVariable)->Unit(benchmark::kMillisecond);

// The pattern comes from the data: one of two texts, alternating.
void BM_PlanMatchesData(benchmark::State& state) {
  evaluate(state, policy("rc.after.tags.owner matches patterns[rc.index % 2]"));
}
BENCHMARK(BM_PlanMatchesData)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelvane::bench

BENCHMARK_MAIN();
