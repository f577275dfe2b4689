#include "cmd/command/test.h"

#include <algorithm>
#include <optional>

#include "base/text.h"
#include "cmd/command/test_filter.h"
#include "cmd/command/test_policy.h"
#include "cmd/command/test_schedule.h"
#include "cmd/config/limit_flags.h"

namespace kelvane::command {
namespace {

constexpr const char* kTestHelp = R"(
Usage: kelvane test [options] [POLICY ...]

  Execute and verify behavior of policies.

  This runs the policy with a set of test case configurations and verifies
  that rules result in the expected values. Test cases are expected to be
  in "test/<policy>/*.json" files where "<policy>" is the name of the
  policy filename without an extension.

  You may specify a list of zero or more files or directories to search for
  policies. If nothing is specified, the current directory is searched.

Options:

  -run=regexp    Run only tests matching the regular expression pattern.
                 A '/' splits policy name and test case name.

  -verbose       Show tracing and log output for tests that succeed.
)";

}  // namespace

std::string TestCommand::Help() const { return std::string(text::TrimSpace(kTestHelp)); }

int TestCommand::Run(const std::vector<std::string>& args) {
  auto fs = meta_.FlagSet("test", 0);
  std::string run;
  bool verbose = false;
  fs->StringVar(&run, "run", "", "");
  fs->BoolVar(&verbose, "verbose", false, "");
  fs->BoolVar(&verbose, "v", false, "");
  config::LimitFlags limits;
  limits.Register(*fs);
  ParallelFlag parallel;
  fs->Var(&parallel, "parallel", "");
  fs->SetUsage([this] { meta_.ui->Error(Help()); });
  if (fs->Parse(args)) return 1;
  Ui& ui = *meta_.ui;

  std::optional<TestFilter> filter;
  if (!run.empty()) {
    Result<TestFilter> f = TestFilter::New(run);
    if (!f.ok()) {
      ui.Error("Error parsing -run flag: " + f.error().Message());
      return 1;
    }
    filter = std::move(*f);
  }

  std::vector<std::string> paths = fs->Args();
  if (paths.empty()) paths.push_back(".");
  std::vector<TestPolicy> policies;
  for (const std::string& p : paths) {
    Result<std::vector<TestPolicy>> found = LoadTestPolicies(p);
    if (!found.ok()) {
      ui.Error("Error loading policies in " + p + ": " + found.error().Message());
      return 1;
    }
    for (TestPolicy& t : *found) policies.push_back(std::move(t));
  }
  if (policies.empty()) {
    ui.Error(
        "No Kelvane files were found to test.\n\n"
        "Kelvane files are expected to end in in the extension \".kelvane\".\n"
        "You may also specify explicit files on the command-line as arguments.");
    return 1;
  }

  // Sorted, a file given twice is next to itself and runs once.
  std::stable_sort(policies.begin(), policies.end(), TestPolicyLess);
  std::vector<TestPolicy> runs;
  for (size_t i = 0; i < policies.size(); ++i) {
    if (i > 0 && policies[i].Path == policies[i - 1].Path) continue;
    if (!filter) {
      runs.push_back(policies[i]);
    } else if (std::optional<TestPolicy> kept = filter->Filter(policies[i])) {
      runs.push_back(std::move(*kept));
    }
  }

  std::vector<std::unique_ptr<PolicyRun>> started;
  started.reserve(runs.size());
  for (const TestPolicy& p : runs) started.push_back(std::make_unique<PolicyRun>(p, meta_, verbose, limits.limits));
  int code = 0;
  RunInOrder(started, parallel.n, [&code](PolicyRun& r) {
    if (!r.Finish()) code = 1;
  });
  return code;
}

}  // namespace kelvane::command
