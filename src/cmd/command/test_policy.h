#ifndef KELVANE_CMD_COMMAND_TEST_POLICY_H_
#define KELVANE_CMD_COMMAND_TEST_POLICY_H_

// TestPolicy is one policy of the test command with its test cases: the
// regular files directly inside DIR/test/NAME whose extension is exactly
// ".json", for a policy at DIR/NAME.kelvane (a policy named otherwise keeps
// its whole base name as NAME). Each case is a configuration document whose
// "test" member maps rule names to the expected boolean results.

#include <string>
#include <vector>

#include "base/error.h"
#include "cmd/command/meta.h"
#include "cmd/config/config.h"

namespace kelvane::command {

struct TestPolicy {
  std::string Path;                // the policy file as found
  std::vector<std::string> Cases;  // test-case files, ascending

  // Run evaluates every case, one engine per case, with the module files
  // of all cases parsed once, and writes the policy's status line and the
  // lines of its cases through meta.ui. It returns whether every case
  // passed; a policy without cases passes with the status "?". Run keeps
  // its state on the stack, so runs of one policy may overlap.
  // limits bound each case's evaluation.
  bool Run(const Meta& meta, bool verbose, const config::EvalLimits& limits = {}) const;
};

// LoadTestPolicies finds the policies at path: the file itself, whatever
// its extension, or the files of a directory (not its subdirectories)
// whose extension is exactly ".kelvane".
Result<std::vector<TestPolicy>> LoadTestPolicies(const std::string& path);

// LoadTestPolicy makes the policy at path with its cases. A missing test
// directory, or one that is not a directory, means no cases.
Result<TestPolicy> LoadTestPolicy(const std::string& path);

// TestPolicyLess orders policies by directory, then by base name, both in
// ascending byte order.
bool TestPolicyLess(const TestPolicy& a, const TestPolicy& b);

}  // namespace kelvane::command

#endif  // KELVANE_CMD_COMMAND_TEST_POLICY_H_
