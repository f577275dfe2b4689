// Formatting speed over a generated policy of about 10 MB: printing a
// parsed tree (the printer alone), and parsing plus printing (what fmt
// does per file). Steady state: the source is generated and parsed once.

#include <benchmark/benchmark.h>

#include "lang/parser/parser.h"
#include "lang/printer/printer.h"

namespace kelvane::bench {
namespace {

// generate writes a policy of about `bytes` bytes in a loose layout that
// the printer has to work on: comments of every kind, maps and lists over
// several lines with values to align, rules and quantifiers on one line
// and over several, functions with blocks, extra blank lines and blanks.
std::string generate(size_t bytes) {
  std::string out = "# A generated policy.\n\nimport \"strings\"\nimport \"time\" as t\n\n";
  for (int i = 0; out.size() < bytes; ++i) {
    const std::string n = std::to_string(i);
    out += "// Limits of group " + n + ".\n";
    out += "limits_" + n + " = {\n  \"cpu\": " + n + ",  # cores\n  \"memory_in_gb\" : 8.5,\n";
    out += "  \"name\": \"group-" + n + "\", \"tags\": [\"a\", \"b\"],\n  \"owner\":   \"team\",\n}\n\n\n";
    out += "check_" + n + " = func(x, y) {\n";
    out += "    if x > y and x % 7 != 3 { return x * 2 + y }   else if x == y {\n";
    out += "  return 0 // equal\n    }\n";
    out += "\tfor [1, 2, 3] as idx, v {\n\t\tif v > " + n + " { break }\n\t\ty += v # sum\n\t}\n";
    out += "\treturn strings.to_upper(\"v\")  else y\n}\n";
    out += "small_" + n + " = func(a) { return a+1 }\n";
    out += "/* The rule of group " + n + ",\n   over two lines. */\n";
    out += "rule_" + n + " = rule when limits_" + n + ".cpu >= 0 {\n";
    out += "    all limits_" + n + ".tags as tag { tag not in [\"x\", \"y\"] } and\n";
    out += "  check_" + n + "(1, 2) is not undefined or\n";
    out += "\t\tany [0x1F, 017, 1.5e3] as num {\n num matches \"^[0-9]+$\"\n }\n}\n";
    out += "quick_" + n + " = rule { rule_" + n + " and limits_" + n + "[\"cpu\"] > 1 }\n\n";
  }
  out += "main = rule { rule_0 }\n";
  return out;
}

struct Parsed {
  std::string src;
  token::FileSet fset;
  parser::FileResult tree;
};

const Parsed& input() {
  static Parsed* p = [] {
    auto* p = new Parsed{generate(10 << 20), {}, {}};
    p->tree = parser::ParseFile(p->fset, "gen.kelvane", p->src);
    return p;
  }();
  return *p;
}

void BM_Format(benchmark::State& state) {
  const Parsed& in = input();
  if (in.tree.err) state.SkipWithError(in.tree.err.Message().c_str());
  size_t outSize = 0;
  for (auto _ : state) {
    std::string out;
    out.reserve(in.src.size());
    if (Error err = printer::Fprint(out, in.fset, in.tree.file.get())) {
      state.SkipWithError(err.Message().c_str());
      break;
    }
    outSize = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.src.size()));
  state.counters["src_MB"] = static_cast<double>(in.src.size()) / (1 << 20);
  state.counters["out_MB"] = static_cast<double>(outSize) / (1 << 20);
}
BENCHMARK(BM_Format)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_ParseAndFormat(benchmark::State& state) {
  const std::string& src = input().src;
  for (auto _ : state) {
    token::FileSet fset;
    parser::FileResult r = parser::ParseFile(fset, "gen.kelvane", src);
    std::string out;
    if (Error err = printer::Fprint(out, fset, r.file.get())) {
      state.SkipWithError(err.Message().c_str());
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * src.size()));
}
BENCHMARK(BM_ParseAndFormat)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace
}  // namespace kelvane::bench

BENCHMARK_MAIN();
