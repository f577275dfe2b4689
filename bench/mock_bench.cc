// Mock data at scale: reading the tag-100000 document (about 22 MB, made
// by ../shared/bench/gen_data.py) beside simdjson's own DOM parse of the
// same text, and walking its 100,000 resources the way a policy does.
//
//   python3 gen_data.py /tmp/kelvane-bench/data
//   KELVANE_MOCK_FILE=/tmp/kelvane-bench/data/tag-100000/kelvane.json mock_bench
//
// Each benchmark reports the process's peak resident memory so far
// (peak_MB) beside the file's size (file_MB); run one benchmark per process
// (--benchmark_filter) to read a benchmark's own peak.

#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include "base/json_document.h"
#include "imports/static/import.h"
#include "lang/object/objects.h"
#include "compiled.h"
#include "runtime/encoding/host_to_object.h"

namespace kelvane::bench {
namespace {

using object::MapObj;
using object::Value;

std::string mockFile() {
  if (const char* p = std::getenv("KELVANE_MOCK_FILE")) return p;
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp != nullptr ? tmp : "/tmp") + "/kelvane-bench/data/tag-100000/kelvane.json";
}

// text is the mock file, read once.
const std::string* text() {
  static const std::string* t = [] {
    std::ifstream in(mockFile(), std::ios::binary);
    if (!in) return static_cast<std::string*>(nullptr);
    std::ostringstream s;
    s << in.rdbuf();
    return new std::string(s.str());
  }();
  return t;
}

void report(benchmark::State& state) {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  state.counters["peak_MB"] = static_cast<double>(u.ru_maxrss) / 1024;
  if (text() != nullptr) state.counters["file_MB"] = static_cast<double>(text()->size()) / (1 << 20);
}

bool haveData(benchmark::State& state) {
  if (text() != nullptr) return true;
  state.SkipWithError(("no mock file at " + mockFile() + ": run gen_data.py, or set KELVANE_MOCK_FILE").c_str());
  return false;
}

void BM_ReadSimdjsonDom(benchmark::State& state) {
  if (!haveData(state)) return;
  const simdjson::padded_string padded(*text());
  simdjson::dom::parser parser;
  for (auto _ : state) {
    simdjson::dom::element root;
    if (parser.parse(padded).get(root) != simdjson::SUCCESS) state.SkipWithError("simdjson failed");
    benchmark::DoNotOptimize(root);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text()->size()));
  report(state);
}
BENCHMARK(BM_ReadSimdjsonDom)->Unit(benchmark::kMillisecond);

void BM_ReadDocument(benchmark::State& state) {
  if (!haveData(state)) return;
  json::Reader reader;
  size_t index = 0;
  for (auto _ : state) {
    auto doc = reader.Parse(*text());
    if (!doc.ok()) state.SkipWithError(doc.error().Message().c_str());
    index = (*doc)->MemoryUsage();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text()->size()));
  state.counters["document_MB"] = static_cast<double>(index) / (1 << 20);
  report(state);
}
BENCHMARK(BM_ReadDocument)->Unit(benchmark::kMillisecond);

// The mock import over the document's "mock"."plan" object.
std::shared_ptr<sdk::Import> planImport() {
  static std::shared_ptr<sdk::Import> imp = [] {
    auto doc = json::Document::Parse(*text());
    if (!doc.ok()) std::abort();
    auto plan = (*doc)->Root().Find("mock")->Find("plan");
    return *imports::static_::FromJson(*doc, *plan);
  }();
  return imp;
}

// resources reads plan.resources through the import into heap, as the
// evaluator reads an import expression, and lists its elements, as a loop
// over it does.
Value resources(object::Heap& heap) {
  sdk::GetReq req;
  req.Keys = {"resources"};
  req.KeyId = 42;
  auto res = planImport()->Get(std::span<const sdk::GetReq>(&req, 1));
  if (!res.ok()) std::abort();
  Result<Value> v = encoding::HostToObject(heap, (*res)[0].Value);
  if (!v.ok()) std::abort();
  benchmark::DoNotOptimize(v->As<object::ListObj>().elts().data());
  return *v;
}

// BM_ImportRead is one import expression that hands a policy the list of
// 100,000 resources (each a map that fills itself when first used).
void BM_ImportRead(benchmark::State& state) {
  if (!haveData(state)) return;
  planImport();
  for (auto _ : state) {
    object::Heap heap;
    benchmark::DoNotOptimize(resources(heap));
  }
  report(state);
}
BENCHMARK(BM_ImportRead)->Unit(benchmark::kMillisecond);

// keyWalk walks r.tags.owner for every resource with find(map, key), which
// gives the value or nothing. Per walk: the time divided by 100,000.
template <class Find>
void keyWalk(benchmark::State& state, Find find) {
  if (!haveData(state)) return;
  planImport();
  int64_t walks = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto heap = std::make_unique<object::Heap>();
    const Value list = resources(*heap);
    state.ResumeTiming();
    size_t owners = 0;
    for (const Value& r : list.As<object::ListObj>().elts()) {
      const std::optional<Value> tags = find(r.As<MapObj>(), "tags");
      if (tags && find(tags->As<MapObj>(), "owner")) ++owners;
      ++walks;
    }
    benchmark::DoNotOptimize(owners);
    state.PauseTiming();
    heap.reset();
    state.ResumeTiming();
  }
  state.counters["ns_per_walk"] =
      benchmark::Counter(static_cast<double>(walks), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  report(state);
}

// BM_KeyWalk: keys answered by the lazy maps without filling them
// (MapObj::GetString), as the evaluator's selectors do.
void BM_KeyWalk(benchmark::State& state) {
  keyWalk(state, [](const MapObj& m, std::string_view key) { return m.GetString(key); });
}
BENCHMARK(BM_KeyWalk)->Unit(benchmark::kMillisecond);

// BM_KeyWalkFilled is the same walk by scanning each map's entries, which
// fills every map read: the cost the lazy lookups avoid.
void BM_KeyWalkFilled(benchmark::State& state) {
  keyWalk(state, [](const MapObj& m, std::string_view key) -> std::optional<Value> {
    for (const object::MapEntry& e : m.entries()) {
      if (auto* k = e.key.TryAs<object::StringObj>(); k != nullptr && k->value == key) return e.value;
    }
    return std::nullopt;
  });
}
BENCHMARK(BM_KeyWalkFilled)->Unit(benchmark::kMillisecond);

// BM_TagPolicy evaluates the tag policy of ../shared/bench over the mock
// import: the whole evaluation, in process.
constexpr std::string_view kTagPolicy = R"(import "plan"
allowed_regions = ["us-east-1", "us-west-2", "eu-west-1", "eu-central-1"]
main = rule {
	all plan.resources as r {
		r.type is not "vm" or
			(r.tags contains "owner" and
				r.tags contains "cost_center" and
				r.region in allowed_regions and
				r.size <= 64)
	}
}
)";

class PlanImporter final : public importer::Importer {
 public:
  Result<std::shared_ptr<sdk::Import>> Import(std::string_view) override { return planImport(); }
};

void BM_TagPolicy(benchmark::State& state) {
  if (!haveData(state)) return;
  planImport();
  auto p = compile(kTagPolicy, "tag.kelvane");
  PlanImporter imp;
  for (auto _ : state) {
    Result<bool> r = eval::testing::Evaluate(*p, {.Importer = &imp});
    if (!r.ok() || !*r) state.SkipWithError("the tag policy did not pass");
  }
  report(state);
}
BENCHMARK(BM_TagPolicy)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelvane::bench

BENCHMARK_MAIN();
