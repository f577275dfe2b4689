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
#include "cmd/command/test_result.h"
#include "cmd/config/config.h"

namespace kelvane::command {

struct TestPolicy {
  std::string Path;                // the policy file as found
  std::vector<std::string> Cases;  // test-case files, ascending
};

class Coverage;

// RunOptions are the settings of a test run.
struct RunOptions {
  bool verbose = false;  // make the rule-trace report of passing cases too
  // strict fails expectations of rules that the policy does not define or
  // that the evaluation never reached, which otherwise pass.
  bool strict = false;
  // keepTraces keeps the whole trace of each case that did not pass, and
  // of every case when verbose.
  bool keepTraces = false;
  // explain explains what decided each case that did not pass.
  bool explain = false;
  // profile measures where each case's evaluation spends its time.
  bool profile = false;
  Coverage* coverage = nullptr;  // counts what the cases ran, when given
  config::EvalLimits limits;     // bound each case's evaluation
};

// PolicyRun evaluates every case of a policy, one engine per case, with
// the policy and the module files of all cases parsed once. The work comes
// in parts, one per case (at least one), which may run at once on any
// threads; the result is the same whatever the order they ran in. policy
// and opts must outlive it.
class PolicyRun {
 public:
  PolicyRun(const TestPolicy& policy, const RunOptions& opts);
  ~PolicyRun();
  PolicyRun(const PolicyRun&) = delete;
  PolicyRun& operator=(const PolicyRun&) = delete;

  size_t Parts() const;
  void RunPart(size_t i);
  // Finish gives the result once every part has run; a policy without
  // cases passes with the status kNoCases.
  PolicyResult Finish();

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// LoadTestPolicies finds the policies at path: the file itself, whatever
// its extension, or the files of a directory (not its subdirectories)
// whose extension is exactly ".kelvane".
Result<std::vector<TestPolicy>> LoadTestPolicies(const std::string& path);

// LoadTestPolicy makes the policy at path with its cases. A missing test
// directory, or one that is not a directory, means no cases.
Result<TestPolicy> LoadTestPolicy(const std::string& path);

// TestCasesDir is where the cases of the policy at path are looked for:
// DIR/test/NAME.
std::string TestCasesDir(const std::string& path);

// TestPolicyLess orders policies by directory, then by base name, both in
// ascending byte order.
bool TestPolicyLess(const TestPolicy& a, const TestPolicy& b);

}  // namespace kelvane::command

#endif  // KELVANE_CMD_COMMAND_TEST_POLICY_H_
