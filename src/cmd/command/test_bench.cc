#include "cmd/command/test_bench.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>

#include "absl/strings/str_format.h"
#include "base/file.h"
#include "base/path.h"
#include "base/text.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "cmd/command/alloc_counter.h"
#include "cmd/command/test_schedule.h"
#include "cmd/command/test_text.h"
#include "cmd/config/limit_flags.h"
#include "cmd/config/session.h"
#include "lang/parser/parser.h"

namespace kelvane::command {
namespace {

constexpr std::string_view kPolicyExt = ".kelvane";
constexpr std::string_view kCaseExt = ".json";

// benchName is one part of a name with spaces as "_" and each character
// that does not print as an escape.
std::string benchName(std::string_view s) {
  std::string out;
  while (!s.empty()) {
    const utf8::Decoded d = utf8::DecodeRune(s);
    s.remove_prefix(d.width);
    if (unicode::IsSpace(d.rune)) {
      out += '_';
    } else if (!unicode::IsPrint(d.rune)) {
      const uint32_t r = d.rune;
      out += r < 0x80 ? absl::StrFormat("\\x%02x", r) : r < 0x10000 ? absl::StrFormat("\\u%04x", r)
                                                                     : absl::StrFormat("\\U%08x", r);
    } else {
      utf8::AppendRune(out, d.rune);
    }
  }
  return out;
}

std::string_view withoutSuffix(std::string_view s, std::string_view suffix) {
  if (s.ends_with(suffix)) s.remove_suffix(suffix.size());
  return s;
}

// prettyNumber writes x with ten places before the decimal point, and
// four significant digits for small numbers, so that the points of all
// lines line up.
std::string prettyNumber(double x, std::string_view unit) {
  const double y = std::abs(x);
  int width = 10, decimals = 0;
  if (y == 0 || y >= 999.95) {
  } else if (y >= 99.995) {
    width = 12, decimals = 1;
  } else if (y >= 9.9995) {
    width = 13, decimals = 2;
  } else if (y >= 0.99995) {
    width = 14, decimals = 3;
  } else if (y >= 0.099995) {
    width = 15, decimals = 4;
  } else if (y >= 0.0099995) {
    width = 16, decimals = 5;
  } else if (y >= 0.00099995) {
    width = 17, decimals = 6;
  } else {
    width = 18, decimals = 7;
  }
  return absl::StrFormat("%*.*f %s", width, decimals, x, unit);
}

std::string goarch() {
#if defined(__x86_64__)
  return "amd64";
#elif defined(__aarch64__)
  return "arm64";
#elif defined(__i386__)
  return "386";
#else
  return "unknown";
#endif
}

// cpuName is the model name of the first processor in /proc/cpuinfo, or
// empty.
std::string cpuName() {
  Result<std::string> info = file::ReadFile("/proc/cpuinfo");
  if (!info.ok()) return "";
  std::string_view rest = *info;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos || text::TrimSpace(line.substr(0, colon)) != "model name") continue;
    return text::EscapeControls(text::TrimSpace(line.substr(colon + 1)));
  }
  return "";
}

// failLines is how a benchmark that did not run is reported: its name,
// then the reason, each line indented.
std::vector<std::string> failLines(const std::string& name, const std::vector<std::string>& reasons) {
  std::vector<std::string> out{"--- FAIL: " + name};
  for (const std::string& r : reasons) {
    const std::string escaped = text::EscapeControls(r, text::Keep::kTabsAndLineFeeds);
    std::string_view rest = escaped;
    std::string indent = "    ";
    while (true) {
      const size_t end = rest.find('\n');
      out.push_back(indent + std::string(rest.substr(0, end)));
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
      indent = "        ";
    }
  }
  return out;
}

// caseReasons says why a case did not pass, as the text report does.
std::vector<std::string> caseReasons(const CaseResult& c) {
  std::vector<std::string> out;
  if (c.SetupError) out.push_back(*c.SetupError);
  if (c.Error) out.push_back("Error: " + *c.Error);
  // A rule without a value failed with the evaluation, which says why.
  for (const Expectation& e : c.Failed) {
    if (!e.Message.empty()) out.push_back(e.Message);
  }
  if (out.empty()) out.push_back("the case did not pass");
  return out;
}

// evalOnce evaluates the policy once and gives its error, if any.
Error evalOnce(config::Session& s, const engine::EvalOpts& opts) {
  engine::EvalResult r = s.Eval(opts);
  if (r.Err) return r.Err;
  if (r.Policies.empty()) return Error::New("the evaluation gave no result");
  return r.Policies[0].Err;
}

struct Measured {
  int64_t n = 0;
  absl::Duration elapsed;
  allocs::Count mem;  // over all n evaluations
};

// measure evaluates n times, timed and counted.
Result<Measured> measure(config::Session& s, const engine::EvalOpts& opts, int64_t n) {
  Measured m{.n = n};
  const allocs::Count before = allocs::Counted();
  {
    allocs::CountWhile counting;
    const auto start = std::chrono::steady_clock::now();
    for (int64_t i = 0; i < n; ++i) {
      if (Error err = evalOnce(s, opts)) return err;
    }
    m.elapsed = absl::FromChrono(std::chrono::steady_clock::now() - start);
  }
  const allocs::Count after = allocs::Counted();
  m.mem = {after.allocs - before.allocs, after.bytes - before.bytes};
  return m;
}

// benchmark runs the evaluations of one session: a warm-up, then rounds
// that grow until one lasts the set time (or the fixed count).
Result<Measured> benchmark(config::Session& s, const engine::EvalOpts& opts, const BenchTimeFlag& t) {
  if (Error err = evalOnce(s, opts)) return err;
  Result<Measured> m = measure(s, opts, 1);
  if (!m.ok()) return m;
  if (t.n > 0) return t.n > 1 ? measure(s, opts, t.n) : m;
  while (m->elapsed < t.d && m->n < kMaxBenchIterations) {
    m = measure(s, opts, NextIterations(m->n, m->elapsed, t.d));
    if (!m.ok()) return m;
  }
  return m;
}

// PolicyBench benchmarks the passing cases of one policy: it parses the
// policy and the modules of its cases once, and opens one session per
// case.
class PolicyBench {
 public:
  PolicyBench(const TestPolicy& p, const RunOptions& opts, const BenchTimeFlag& t)
      : policy_(p), opts_(opts), time_(t) {}

  Result<Measured> Case(const std::string& casePath) {
    if (file_ == nullptr) {
      Result<std::string> source = file::ReadFile(policy_.Path);
      if (!source.ok()) return source.error();
      parser::FileResult parsed = parser::ParseFile(*fset_, path::Base(policy_.Path), *source);
      if (parsed.err) return parsed.err;
      file_ = std::move(parsed.file);
    }
    Result<config::Config> cfg = config::ReadJSONFile(casePath);
    if (!cfg.ok()) return cfg.error();
    Error modErr;
    std::map<std::string, config::Module> mods = cfg->ParseModules(fset_, &modules_, path::Dir(casePath), modErr);
    if (modErr) return modErr;
    Result<std::unique_ptr<config::Session>> s = config::Session::Open(*cfg, file_, mods, fset_, opts_.limits);
    if (!s.ok()) return s.error();
    // Evaluated as a host evaluates, without a trace.
    engine::EvalOpts eo;
    eo.Data = cfg->Global;
    return benchmark(**s, eo, time_);
  }

 private:
  const TestPolicy& policy_;
  const RunOptions& opts_;
  const BenchTimeFlag& time_;
  std::shared_ptr<token::FileSet> fset_ = std::make_shared<token::FileSet>();
  std::shared_ptr<ast::File> file_;
  config::ModuleCache modules_;
};

}  // namespace

std::string BenchTimeFlag::String() const {
  return n > 0 ? std::to_string(n) + "x" : absl::FormatDuration(d);
}

Error BenchTimeFlag::Set(std::string_view text) {
  if (text.ends_with('x')) {
    int64_t v = 0;
    const std::string_view digits = text.substr(0, text.size() - 1);
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (ec != std::errc() || end != digits.data() + digits.size() || v < 1 || v > kMaxBenchIterations) {
      return Error::New("expected a count of evaluations such as 100x, at least 1x and at most 1000000000x");
    }
    n = v;
    return Error();
  }
  absl::Duration v;
  if (!absl::ParseDuration(std::string(text), &v) || v <= absl::ZeroDuration() || v > config::kMaxTimeout) {
    return Error::New("expected a duration such as 1s or 500ms, or a count such as 100x");
  }
  d = v;
  n = 0;
  return Error();
}

int64_t NextIterations(int64_t last, absl::Duration elapsed, absl::Duration goal) {
  const double prevNs = std::max<double>(1, absl::ToDoubleNanoseconds(elapsed));
  // Multiplied before dividing, so that a fast round that took about as
  // many nanoseconds as it had evaluations keeps its order of magnitude.
  double n = std::floor(absl::ToDoubleNanoseconds(goal) * static_cast<double>(last) / prevNs);
  n += std::floor(n / 5);
  n = std::min(n, 100.0 * static_cast<double>(last));
  n = std::max(n, static_cast<double>(last) + 1);
  n = std::min(n, static_cast<double>(kMaxBenchIterations));
  return static_cast<int64_t>(n);
}

std::string BenchmarkName(std::string_view policyPath, std::string_view casePath, int procs) {
  std::string policy = benchName(withoutSuffix(path::Base(policyPath), kPolicyExt));
  // benchstat takes only a name whose first letter after "Benchmark" is not
  // lower-case.
  if (!policy.empty()) {
    const utf8::Decoded first = utf8::DecodeRune(policy);
    std::string upper;
    utf8::AppendRune(upper, unicode::ToUpper(first.rune));
    policy = upper + policy.substr(first.width);
  }
  std::string out = "Benchmark" + policy + "/" + benchName(withoutSuffix(path::Base(casePath), kCaseExt));
  if (procs != 1) out += "-" + std::to_string(procs);
  return out;
}

std::string BenchmarkLine(std::string_view name, size_t width, int64_t n, double nsPerOp, int64_t bytesPerOp,
                          int64_t allocsPerOp) {
  std::string out = absl::StrFormat("%-*s\t%8d", width, name, n);
  if (nsPerOp != 0) out += "\t" + prettyNumber(nsPerOp, "ns/op");
  out += absl::StrFormat("\t%8d B/op\t%8d allocs/op", bytesPerOp, allocsPerOp);
  return out;
}

int RunBenchmarks(Ui& ui, const std::vector<TestPolicy>& runs, const RunOptions& opts, const BenchTimeFlag& time) {
  const int procs = Processors();
  size_t width = 0;
  for (const TestPolicy& p : runs) {
    for (const std::string& c : p.Cases) width = std::max(width, BenchmarkName(p.Path, c, procs).size());
  }
  RunOptions check = opts;
  check.keepTraces = false;
  check.coverage = nullptr;
  check.verbose = false;

  bool headed = false;
  std::string pkg;
  auto head = [&](const TestPolicy& p) {
    const std::string dir = path::Dir(p.Path);
    if (headed && dir == pkg) return;
    if (!headed) {
      ui.Output("goos: linux");
      ui.Output("goarch: " + goarch());
    }
    pkg = dir;
    ui.Output("pkg: " + text::EscapeControls(StatusPath(dir)));
    if (!headed) {
      if (std::string cpu = cpuName(); !cpu.empty()) ui.Output("cpu: " + cpu);
      headed = true;
    }
  };
  auto print = [&](const std::vector<std::string>& lines) {
    for (const std::string& l : lines) ui.Output(l);
  };

  bool failed = false;
  for (const TestPolicy& p : runs) {
    PolicyRun run(p, check);
    for (size_t i = 0; i < run.Parts(); ++i) run.RunPart(i);
    const PolicyResult res = run.Finish();
    if (res.Status == PolicyStatus::kNoCases) continue;
    head(p);
    if (res.Status == PolicyStatus::kError) {
      failed = true;
      std::string name = BenchmarkName(p.Path, "", procs);
      name.resize(name.find('/'));
      print(failLines(name, {res.Error.value_or("")}));
      continue;
    }
    PolicyBench bench(p, opts, time);
    for (const CaseResult& c : res.Cases) {
      const std::string name = BenchmarkName(p.Path, c.Path, procs);
      if (c.Status != CaseStatus::kPass) {
        failed = true;
        print(failLines(name, caseReasons(c)));
        continue;
      }
      Result<Measured> m = bench.Case(c.Path);
      if (!m.ok()) {
        failed = true;
        print(failLines(name, {"Error: " + m.error().Message()}));
        continue;
      }
      const auto n = static_cast<double>(m->n);
      ui.Output(BenchmarkLine(name, width, m->n, absl::ToDoubleNanoseconds(m->elapsed) / n,
                              static_cast<int64_t>(m->mem.bytes / m->n), static_cast<int64_t>(m->mem.allocs / m->n)));
    }
  }
  ui.Output(failed ? "FAIL" : "PASS");
  return failed ? 1 : 0;
}

}  // namespace kelvane::command
