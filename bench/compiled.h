#ifndef KELVANE_BENCH_COMPILED_H_
#define KELVANE_BENCH_COMPILED_H_

// A policy compiled for the evaluation benchmarks, with the file set its
// positions refer to. Benchmarks give only policies that compile.

#include <cstdlib>
#include <memory>
#include <string_view>

#include "runtime/eval/testing/harness.h"

namespace kelvane::bench {

using Program = eval::testing::Policy;

inline std::unique_ptr<Program> compile(std::string_view src, std::string_view name = "bench.kelvane") {
  auto p = eval::testing::CompilePolicy(src, {.Name = name});
  if (!p->ok()) std::abort();
  return p;
}

}  // namespace kelvane::bench

#endif  // KELVANE_BENCH_COMPILED_H_
