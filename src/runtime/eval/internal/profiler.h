#ifndef KELVANE_RUNTIME_EVAL_INTERNAL_PROFILER_H_
#define KELVANE_RUNTIME_EVAL_INTERNAL_PROFILER_H_

// Profiler measures the rules and expressions of one evaluation, on a
// monotonic clock, for a profile::Profile.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "lang/ast/ast.h"
#include "lang/token/fileset.h"
#include "runtime/profile/profile.h"

namespace kelvane::eval::internal {

class Profiler {
 public:
  // Measured tells whether an expression node gets a row of its own:
  // the nodes that do work, not names, literals and parentheses.
  static bool Measured(const ast::Expr* e);

  // Measure times one evaluation of a node, however it ends: a rule's
  // body (node is the rule literal, name what it was reached through), or
  // an expression.
  class Measure {
   public:
    Measure(Profiler& p, const ast::Node* node, std::string_view name = {});
    ~Measure();
    Measure(const Measure&) = delete;
    Measure& operator=(const Measure&) = delete;

   private:
    Profiler& p_;
  };

  // Finish fills out with the rows, located in fset.
  void Finish(const token::FileSet& fset, profile::Profile& out) const;

 private:
  struct Acc {
    const ast::Node* node;
    std::string name;  // a rule's; empty for an expression
    uint64_t count = 0;
    int64_t totalNs = 0, ownNs = 0;
    uint32_t active = 0;  // measurements of it under way
  };
  struct Open {
    uint32_t row;
    int64_t start;
    int64_t inner = 0;  // the time of the measurements directly inside
  };

  std::vector<Acc> rows_;
  absl::flat_hash_map<const ast::Node*, uint32_t> index_;
  std::vector<Open> open_;
};

}  // namespace kelvane::eval::internal

#endif  // KELVANE_RUNTIME_EVAL_INTERNAL_PROFILER_H_
