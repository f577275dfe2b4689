#ifndef KELVANE_CMD_COMMAND_TEST_BENCH_H_
#define KELVANE_CMD_COMMAND_TEST_BENCH_H_

// The benchmarks of the test command (-bench): every case that passes is
// evaluated again and again in one engine, and the time and memory of an
// evaluation are printed in the text format of Go's benchmarks, which
// benchstat reads:
//
//   BenchmarkPolicy/case-8   	    1234	    956789 ns/op	  12345 B/op	     67 allocs/op

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "absl/time/time.h"
#include "cmd/command/test_policy.h"
#include "cmd/command/ui.h"
#include "cmd/flag/flag.h"

namespace kelvane::command {

// BenchTimeFlag is the value of -benchtime: a duration (1s, 500ms, 2m)
// that each benchmark runs for at least, or Nx for exactly N evaluations.
class BenchTimeFlag final : public flag::Value {
 public:
  std::string String() const override;
  Error Set(std::string_view text) override;

  absl::Duration d = absl::Seconds(1);
  int64_t n = 0;  // > 0: a fixed count instead of d
};

// kMaxBenchIterations bounds the evaluations of one round.
inline constexpr int64_t kMaxBenchIterations = 1'000'000'000;

// NextIterations is the size of the next round of a benchmark whose last
// round ran last evaluations in elapsed, aiming at goal in all: the count
// that would take goal at the last round's pace, and a fifth more, but at
// most a hundred times last, at least one more than last, and at most
// kMaxBenchIterations.
int64_t NextIterations(int64_t last, absl::Duration elapsed, absl::Duration goal);

// BenchmarkName is the name of the benchmark of a case: "Benchmark", the
// policy's file name without ".kelvane" with its first letter upper-case,
// "/", the case's file name without ".json", and "-procs" unless procs is
// 1. In both names a space becomes "_" and a character that does not print
// an escape such as \x01.
std::string BenchmarkName(std::string_view policyPath, std::string_view casePath, int procs);

// BenchmarkLine is a result line: the name padded to width, the count, and
// the time, bytes and allocations of one evaluation.
std::string BenchmarkLine(std::string_view name, size_t width, int64_t n, double nsPerOp, int64_t bytesPerOp,
                          int64_t allocsPerOp);

// RunBenchmarks runs and prints the benchmarks of the cases of runs (in
// order), after the lines that describe the machine and before PASS or
// FAIL; it returns the exit code: 1 when a policy or a case did not pass
// (shown as a failed benchmark, with the reason), else 0. opts checks the
// cases as a test run does.
int RunBenchmarks(Ui& ui, const std::vector<TestPolicy>& runs, const RunOptions& opts, const BenchTimeFlag& time);

}  // namespace kelvane::command

#endif  // KELVANE_CMD_COMMAND_TEST_BENCH_H_
