#ifndef KELVANE_BENCH_COMPILED_H_
#define KELVANE_BENCH_COMPILED_H_

// A policy compiled for the evaluation benchmarks, with the file set its
// positions refer to. Benchmarks give only policies that compile.

#include <cstdlib>
#include <memory>
#include <string>

#include "lang/parser/parser.h"
#include "runtime/eval/eval.h"

namespace kelvane::bench {

struct Program {
  token::FileSet fs;
  std::shared_ptr<const eval::Compiled> compiled;
};

inline std::unique_ptr<Program> compile(const std::string& src) {
  auto p = std::make_unique<Program>();
  auto r = parser::ParseFile(p->fs, "bench.kelvane", src);
  if (r.err) std::abort();
  auto c = eval::Compile({r.file, &p->fs, {}});
  if (!c.ok()) std::abort();
  p->compiled = *c;
  return p;
}

}  // namespace kelvane::bench

#endif  // KELVANE_BENCH_COMPILED_H_
