// Scanning and parsing speed over a generated policy of about 10 MB, and
// the memory a parsed tree takes.

#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include "gen_policy.h"
#include "lang/parser/parser.h"
#include "lang/scanner/scanner.h"

namespace kelvane::bench {
namespace {

const std::string& source() {
  static const std::string src = GeneratePolicy(10 << 20);
  return src;
}

long maxRssKiB() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

// Runs first, in a fresh process: the growth of the peak resident size
// while one tree is built and held, against the source's size.
void BM_ParsePeakMemory(benchmark::State& state) {
  const std::string& src = source();
  for (auto _ : state) {
    const long before = maxRssKiB();
    token::FileSet fs;
    parser::FileResult r = parser::ParseFile(fs, "gen.kelvane", src);
    if (r.err) state.SkipWithError(r.err.Message().c_str());
    const long after = maxRssKiB();
    state.counters["src_MB"] = static_cast<double>(src.size()) / (1 << 20);
    state.counters["peak_growth_MB"] = static_cast<double>(after - before) / 1024;
    state.counters["ratio"] = static_cast<double>(after - before) * 1024 / src.size();
  }
}
BENCHMARK(BM_ParsePeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Scan(benchmark::State& state) {
  const std::string& src = source();
  for (auto _ : state) {
    token::FileSet fs;
    token::File* f = fs.AddFile("gen.kelvane", -1, static_cast<int64_t>(src.size()));
    scanner::Scanner s;
    s.Init(f, src, nullptr, scanner::KeepComments);
    size_t tokens = 0;
    while (s.Scan().tok != token::Token::EOF_) ++tokens;
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * src.size()));
}
BENCHMARK(BM_Scan)->Unit(benchmark::kMillisecond);

void BM_Parse(benchmark::State& state) {
  const std::string& src = source();
  for (auto _ : state) {
    token::FileSet fs;
    parser::FileResult r = parser::ParseFile(fs, "gen.kelvane", src);
    benchmark::DoNotOptimize(r.file);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * src.size()));
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelvane::bench

BENCHMARK_MAIN();
