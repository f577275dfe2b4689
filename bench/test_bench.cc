// Speed of the test command over a generated tree: 20 policies with 10
// cases each, every case carrying about 1 MB of mock data. The command runs
// in-process with its output discarded; "per_case" is the wall time of one
// case.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "cmd/command/test.h"

namespace kelvane::bench {
namespace {

constexpr int kPolicies = 20;
constexpr int kCases = 10;
constexpr size_t kMockBytes = 1 << 20;

class nullUi final : public command::Ui {
 public:
  void Output(std::string_view m) override { lines += !m.empty(); }
  void Info(std::string_view) override {}
  void Error(std::string_view) override { ++errors; }
  void Warn(std::string_view) override {}
  Result<std::string> Ask(std::string_view) override { return std::string(); }
  Result<std::string> AskSecret(std::string_view) override { return std::string(); }
  int lines = 0, errors = 0;
};

// mockData is an object of about kMockBytes: a long list of users and a
// small settings object that the policies read.
std::string mockData(int seed) {
  std::string out = "{\"settings\": {\"limit\": " + std::to_string(seed % 7) + ", \"region\": \"eu\"}, \"users\": [";
  for (int i = 0; out.size() < kMockBytes; ++i) {
    if (i > 0) out += ", ";
    out += "{\"name\": \"user" + std::to_string(i) + "\", \"role\": \"" +
           (i % 3 == 0 ? "admin" : "dev") + "\", \"active\": " + (i % 2 ? "true" : "false") +
           ", \"quota\": " + std::to_string(i * 37 % 1000) + "}";
  }
  return out + "]}";
}

// treeDir is the generated tree, made on first use and removed by main.
std::string treeDir;

void write(const std::filesystem::path& p, const std::string& data) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << data;
}

const std::string& generated() {
  if (treeDir.empty()) {
    char tmpl[] = "/tmp/kelvane_test_bench.XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) std::abort();
    treeDir = tmpl;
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

void BM_TestCommand(benchmark::State& state) {
  const std::string& dir = generated();
  for (auto _ : state) {
    auto ui = std::make_shared<nullUi>();
    command::TestCommand cmd(command::Meta{ui, false});
    const int code = cmd.Run({"-color=false", dir});
    if (code != 0 || ui->errors != 0) {
      state.SkipWithError("a case did not pass");
      break;
    }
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
  if (!kelvane::bench::treeDir.empty()) std::filesystem::remove_all(kelvane::bench::treeDir, ec);
  benchmark::Shutdown();
  return 0;
}
