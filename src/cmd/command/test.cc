#include "cmd/command/test.h"

#include <algorithm>
#include <optional>

#include "base/file.h"
#include "base/text.h"
#include "cmd/command/test_bench.h"
#include "cmd/command/profile_flags.h"
#include "cmd/command/test_coverage.h"
#include "cmd/command/test_report.h"
#include "cmd/command/test_text.h"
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

// The raw literal begins and ends with a newline, which TrimSpace removes.
std::string TestCommand::Help() const { return std::string(text::TrimSpace(kTestHelp)); }

namespace {

// writeReport writes a report file for -junit or -coverprofile.
bool writeReport(Ui& ui, std::string_view what, const std::string& path, std::string_view text) {
  if (Error err = file::WriteFileAtomic(path, text)) {
    ui.Error("Error writing " + std::string(what) + ": " + err.Message());
    return false;
  }
  return true;
}

}  // namespace

int TestCommand::Run(const std::vector<std::string>& args) {
  auto fs = meta_.FlagSet("test", 0);
  std::string run, junit, coverProfile;
  bool verbose = false, jsonOut = false, cover = false;
  RunOptions opts;
  fs->StringVar(&run, "run", "", "");
  fs->BoolVar(&verbose, "verbose", false, "");
  fs->BoolVar(&verbose, "v", false, "");
  config::LimitFlags limits;
  limits.Register(*fs);
  ParallelFlag parallel;
  fs->Var(&parallel, "parallel", "");
  fs->BoolVar(&jsonOut, "json", false, "");
  fs->StringVar(&junit, "junit", "", "");
  fs->BoolVar(&cover, "cover", false, "");
  fs->StringVar(&coverProfile, "coverprofile", "", "");
  fs->BoolVar(&opts.strict, "strict", false, "");
  // -explain adds, under each case that did not pass, what decided it.
  fs->BoolVar(&opts.explain, "explain", false, "");
  // -bench times the evaluations of the passing cases instead.
  bool bench = false;
  BenchTimeFlag benchTime;
  fs->BoolVar(&bench, "bench", false, "");
  fs->Var(&benchTime, "benchtime", "");
  ProfileFlags profile;
  profile.Register(*fs);
  fs->SetUsage([this] { meta_.ui->Error(Help()); });
  if (fs->Parse(args)) return 1;
  Ui& ui = *meta_.ui;
  if (bench && (jsonOut || !junit.empty() || cover || !coverProfile.empty())) {
    ui.Error("Error: -bench cannot be used with -json, -junit, -cover or -coverprofile.");
    return 1;
  }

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
  std::vector<bool> noCaseFiles;  // of each run, before the filter
  size_t cases = 0;
  for (size_t i = 0; i < policies.size(); ++i) {
    if (i > 0 && policies[i].Path == policies[i - 1].Path) continue;
    if (!filter) {
      runs.push_back(policies[i]);
    } else if (std::optional<TestPolicy> kept = filter->Filter(policies[i])) {
      runs.push_back(std::move(*kept));
    } else {
      continue;
    }
    noCaseFiles.push_back(policies[i].Cases.empty());
    cases += runs.back().Cases.size();
  }
  if (opts.strict && filter && cases == 0) {
    ui.Error("Error: the -run filter " + text::Quote(run) + " selects no test case.");
    return 1;
  }

  if (bench) {
    opts.limits = limits.Limits;
    return RunBenchmarks(ui, runs, opts, benchTime);
  }

  std::optional<Coverage> coverage;
  if (cover || !coverProfile.empty()) coverage.emplace();
  opts.verbose = verbose;
  opts.keepTraces = jsonOut;
  opts.coverage = coverage ? &*coverage : nullptr;
  opts.limits = limits.Limits;
  opts.profile = profile.on;
  const TextReport text(meta_.flagColor, verbose);
  const bool keep = jsonOut || !junit.empty();

  std::vector<std::unique_ptr<PolicyRun>> started;
  started.reserve(runs.size());
  for (const TestPolicy& p : runs) started.push_back(std::make_unique<PolicyRun>(p, opts));
  std::vector<PolicyResult> results;
  std::vector<std::pair<std::string, std::shared_ptr<const profile::Profile>>> profiles;
  int code = 0;
  size_t finished = 0;  // runs come in order
  RunInOrder(started, parallel.n, [&](PolicyRun& r) {
    PolicyResult res = r.Finish();
    if (opts.strict && res.Status == PolicyStatus::kNoCases && noCaseFiles[finished]) {
      res.NoCasesDir = TestCasesDir(res.Path);
    }
    ++finished;
    if ((res.Status != PolicyStatus::kPass && res.Status != PolicyStatus::kNoCases) || res.NoCasesDir) code = 1;
    if (!jsonOut) {
      for (const std::string& line : text.Policy(res)) ui.Output(line);
      // The profiles follow all of the results, one per case evaluated.
      for (const CaseResult& c : res.Cases) {
        if (c.Profile != nullptr) profiles.emplace_back(ShownPath(c.Path), c.Profile);
      }
    }
    if (keep) {
      results.push_back(std::move(res));
    } else if (cover) {
      results.push_back(PolicyResult{.Path = res.Path, .Status = res.Status, .Error = res.Error});
    }
  });

  if (jsonOut) {
    Error err = ui.Stream([&](io::Sink& out) {
      return WriteJSONReport(out, results, cover ? &*coverage : nullptr, limits.Limits, opts.explain,
                             profile.on ? std::optional<size_t>(profile.top) : std::nullopt);
    });
    if (err) {
      ui.Error("Error writing the JSON report: " + err.Message());
      code = 1;
    }
  } else if (cover) {
    for (const PolicyResult& r : results) {
      if (!r.Error) ui.Output("coverage: " + ShownPath(r.Path) + ": " + coverage->Line(r.Path));
    }
  }
  for (const auto& [shown, p] : profiles) {
    ui.Output("");
    ui.Output(text::TrimSpace(profile::Text(*p, profile.top, shown)));
  }
  if (!junit.empty() && !writeReport(ui, "JUnit report", junit, JUnitReport(results))) code = 1;
  if (!coverProfile.empty()) {
    Result<std::string> lcov = coverage->LCOV();
    if (!lcov.ok()) {
      ui.Error("Error writing coverage profile: " + lcov.error().Message());
      code = 1;
    } else if (!writeReport(ui, "coverage profile", coverProfile, *lcov)) {
      code = 1;
    }
  }
  return code;
}

}  // namespace kelvane::command
