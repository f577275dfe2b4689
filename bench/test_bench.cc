// Speed of the test command over generated trees, in-process with the
// output discarded:
//   BM_TestCommand  20 policies with 10 cases each, every case carrying
//                   about 1 MB of mock data, one case at a time; "per_case"
//                   is the wall time of one case.
//   BM_TestGlobals  10 policies with 30 cases each, every case carrying
//                   about 200 KB of global data, with -parallel N (the
//                   argument; 0 for the default, every processor);
//                   "cases_per_s" counts cases per second of wall time.
//   BM_TestReports  the tree of BM_TestGlobals, one case at a time, with
//                   the text report (0), -cover (1), -json (2), or -json
//                   with -cover, -junit and -coverprofile files (3).

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "cmd/command/test.h"

namespace kelvane::bench {
namespace {

constexpr int kPolicies = 20;
constexpr int kCases = 10;
constexpr size_t kMockBytes = 1 << 20;
constexpr int kGlobalPolicies = 10;
constexpr int kGlobalCases = 30;
constexpr size_t kGlobalBytes = 200 << 10;

class NullUi final : public command::Ui {
 public:
  void Output(std::string_view m) override { lines += !m.empty(); }
  void Info(std::string_view) override {}
  void Error(std::string_view) override { ++errors; }
  void Warn(std::string_view) override {}
  Result<std::string> Ask(std::string_view) override { return std::string(); }
  Result<std::string> AskSecret(std::string_view) override { return std::string(); }
  int lines = 0, errors = 0;
};

// mockData is an object of about bytes: a long list of users and a small
// settings object that the policies read.
std::string mockData(int seed, size_t bytes = kMockBytes) {
  std::string out = "{\"settings\": {\"limit\": " + std::to_string(seed % 7) + ", \"region\": \"eu\"}, \"users\": [";
  for (int i = 0; out.size() < bytes; ++i) {
    if (i > 0) out += ", ";
    out += "{\"name\": \"user" + std::to_string(i) + "\", \"role\": \"" +
           (i % 3 == 0 ? "admin" : "dev") + "\", \"active\": " + (i % 2 ? "true" : "false") +
           ", \"quota\": " + std::to_string(i * 37 % 1000) + "}";
  }
  return out + "]}";
}

// The generated trees, made on first use and removed by main.
std::string treeDir, globalTreeDir;

std::string newDir() {
  char tmpl[] = "/tmp/kelvane_test_bench.XXXXXX";
  if (::mkdtemp(tmpl) == nullptr) std::abort();
  return tmpl;
}

void write(const std::filesystem::path& p, const std::string& data) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << data;
}

const std::string& generated() {
  if (treeDir.empty()) {
    treeDir = newDir();
    const std::filesystem::path root = treeDir;
    for (int p = 0; p < kPolicies; ++p) {
      const std::string name = "policy" + std::to_string(p);
      write(root / (name + ".kelvane"),
            "import \"data\"\n\n"
            "limit = rule { data.settings.limit == expected }\n"
            "region = rule { data.settings.region == \"eu\" }\n"
            "main = rule { limit and region }\n");
      for (int c = 0; c < kCases; ++c) {
        const int seed = p * kCases + c;
        write(root / "test" / name / ("case" + std::to_string(c) + ".json"),
              "{\"global\": {\"expected\": " + std::to_string(seed % 7) +
                  "}, \"test\": {\"main\": true, \"region\": true}, \"mock\": {\"data\": " +
                  mockData(seed) + "}}\n");
      }
    }
  }
  return treeDir;
}

const std::string& generatedGlobals() {
  if (globalTreeDir.empty()) {
    globalTreeDir = newDir();
    const std::filesystem::path root = globalTreeDir;
    for (int p = 0; p < kGlobalPolicies; ++p) {
      const std::string name = "policy" + std::to_string(p);
      write(root / (name + ".kelvane"),
            "limit = rule { data.settings.limit == expected }\n"
            "quota = rule { all data.users as u { u.quota < 1000 } }\n"
            "admins = func() {\n"
            "  n = 0\n"
            "  for data.users as u { if u.role is \"admin\" { n += 1 } }\n"
            "  return n\n"
            "}\n"
            "main = rule { limit and quota and admins() > 0 }\n");
      for (int c = 0; c < kGlobalCases; ++c) {
        const int seed = p * kGlobalCases + c;
        write(root / "test" / name / ("case" + std::to_string(c) + ".json"),
              "{\"global\": {\"expected\": " + std::to_string(seed % 7) +
                  ", \"data\": " + mockData(seed, kGlobalBytes) + "}, \"test\": {\"main\": true}}\n");
      }
    }
  }
  return globalTreeDir;
}

// runTests runs the test command over dir and reports a case that did not
// pass as the benchmark's error.
bool runTests(benchmark::State& state, const std::string& dir, std::vector<std::string> flags) {
  auto ui = std::make_shared<NullUi>();
  command::TestCommand cmd(command::Meta{ui, false});
  flags.push_back("-color=false");
  flags.push_back(dir);
  if (cmd.Run(flags) != 0 || ui->errors != 0) {
    state.SkipWithError("a case did not pass");
    return false;
  }
  return true;
}

void BM_TestGlobals(benchmark::State& state) {
  const std::string& dir = generatedGlobals();
  std::vector<std::string> flags;
  if (state.range(0) > 0) flags = {"-parallel", std::to_string(state.range(0))};
  for (auto _ : state) {
    if (!runTests(state, dir, flags)) break;
  }
  state.counters["cases_per_s"] = benchmark::Counter(kGlobalPolicies * kGlobalCases,
                                                     benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_TestGlobals)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_TestReports(benchmark::State& state) {
  const std::string& dir = generatedGlobals();
  const std::string out = newDir();
  const std::vector<std::string> kinds[] = {
      {},
      {"-cover"},
      {"-json"},
      {"-json", "-cover", "-junit", out + "/junit.xml", "-coverprofile", out + "/lcov.info"},
  };
  std::vector<std::string> flags = {"-parallel", "1"};
  for (const std::string& f : kinds[state.range(0)]) flags.push_back(f);
  for (auto _ : state) {
    if (!runTests(state, dir, flags)) break;
  }
  state.counters["cases_per_s"] = benchmark::Counter(kGlobalPolicies * kGlobalCases,
                                                     benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_TestReports)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_TestCommand(benchmark::State& state) {
  const std::string& dir = generated();
  for (auto _ : state) {
    if (!runTests(state, dir, {"-parallel", "1"})) break;
  }
  const double cases = kPolicies * kCases;
  state.counters["cases"] = cases;
  state.counters["per_case"] = benchmark::Counter(
      cases, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TestCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace kelvane::bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::error_code ec;
  for (const std::string& dir : {kelvane::bench::treeDir, kelvane::bench::globalTreeDir}) {
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
  benchmark::Shutdown();
  return 0;
}
