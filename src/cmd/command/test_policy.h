#ifndef KELVANE_CMD_COMMAND_TEST_POLICY_H_
#define KELVANE_CMD_COMMAND_TEST_POLICY_H_

// TestPolicy is one policy of the test command with its test cases: the
// regular files directly inside DIR/test/NAME whose extension is exactly
// ".json", for a policy at DIR/NAME.kelvane (a policy named otherwise keeps
// its whole base name as NAME). Each case is a configuration document whose
// "test" member maps rule names to the expected boolean results.

#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "cmd/command/meta.h"
#include "cmd/config/config.h"

namespace kelvane::command {

struct TestPolicy {
  std::string Path;                // the policy file as found
  std::vector<std::string> Cases;  // test-case files, ascending
};

// PolicyRun evaluates every case of a policy, one engine per case, with
// the policy and the module files of all cases parsed once, and writes the
// policy's status line and the lines of its cases through meta.ui. The
// work comes in parts, one per case (at least one), which may run at once
// on any threads; the output is the same whatever the order they ran in.
// limits bound each case's evaluation. policy and meta must outlive it.
class PolicyRun {
 public:
  PolicyRun(const TestPolicy& policy, const Meta& meta, bool verbose, const config::EvalLimits& limits);
  ~PolicyRun();
  PolicyRun(const PolicyRun&) = delete;
  PolicyRun& operator=(const PolicyRun&) = delete;

  size_t Parts() const;
  void RunPart(size_t i);
  // Finish writes the output once every part has run, and returns whether
  // every case passed; a policy without cases passes with the status "?".
  bool Finish();

 private:
  struct state;
  std::unique_ptr<state> s_;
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
