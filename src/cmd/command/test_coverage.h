#ifndef KELVANE_CMD_COMMAND_TEST_COVERAGE_H_
#define KELVANE_CMD_COMMAND_TEST_COVERAGE_H_

// Coverage gathers, over all the cases of a test run, what the policies and
// their modules ran: each rule and function (how often it was evaluated or
// called), each source line that holds a statement or a recorded boolean
// expression (how often it ran), and each boolean expression that traces
// record (rule bodies and the operands of and, or and xor: how often each
// was true and false while rules were evaluated). Every policy file and
// every module file is a source of its own. Safe for threads.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "base/error.h"
#include "cmd/config/config.h"
#include "lang/ast/ast.h"
#include "lang/token/fileset.h"
#include "runtime/trace/trace.h"

namespace kelvane::command {

class Coverage {
 public:
  // Register makes policy, read from policyPath and parsed into fset, a
  // source, so that a policy whose cases never ran shows what it missed.
  void Register(const std::string& policyPath, const token::FileSet& fset, const ast::File& policy);
  // Add counts one evaluation of policy, read from policyPath and parsed
  // into fset with modules, whose trace (with run counts) is tr.
  void Add(const std::string& policyPath, const token::FileSet& fset, const ast::File& policy,
           const std::map<std::string, config::Module>& modules, const trace::Trace& tr);

  // Share is how much of one source the run reached.
  struct Share {
    size_t rules = 0, rulesHit = 0;
    size_t bools = 0, boolsHit = 0;
  };
  // Of gives the share of the source at path (a policy as found).
  Share Of(const std::string& path) const;
  // Line is the share of the policy at path as the text report shows it:
  // "rules 3/4 (75.0%), boolean expressions 5/8 (62.5%)".
  std::string Line(const std::string& path) const;

  // LCOV is the whole run in the LCOV tracefile format, one record per
  // source in path order. A format of lines cannot hold a path with a
  // control character, which readers take for a line end: such a path is
  // an error, "path %q contains a control character".
  Result<std::string> LCOV() const;

 private:
  struct Unit {
    std::string name;
    int line = 0;
    bool rule = false;  // else a function
    uint64_t hits = 0;
  };
  struct Branch {
    int line = 0;
    uint64_t evaluated = 0, onTrue = 0, onFalse = 0;
  };
  struct Source {
    std::map<int64_t, Unit> units;     // by the offset a trace names it at
    std::map<int64_t, int> statements;  // offset to line
    std::map<std::pair<int64_t, int64_t>, Branch> branches;  // by start and end offsets
    std::map<int, uint64_t> lines;
  };

  Source& sourceOf(const std::string& path, const token::File& f, const ast::File& file);
  void count(const std::map<const token::File*, Source*>& sources, const token::FileSet& fset,
             const trace::Trace& tr);

  mutable std::mutex mu_;
  std::map<std::string, Source> sources_;
};

}  // namespace kelvane::command

#endif  // KELVANE_CMD_COMMAND_TEST_COVERAGE_H_
