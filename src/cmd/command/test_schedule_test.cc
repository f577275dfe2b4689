#include "cmd/command/test_schedule.h"

#include <stdlib.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace kelvane::command {
namespace {

namespace fs = std::filesystem;

// Suite is a policy that passes with cases cases, in a new directory.
class Suite {
 public:
  explicit Suite(int cases) {
    std::string t = (fs::temp_directory_path() / "kelvane-schedule-test-XXXXXX").string();
    if (mkdtemp(t.data()) == nullptr) throw std::runtime_error("mkdtemp");
    dir_ = t;
    std::ofstream(dir_ / "p.kelvane") << "main = rule { true }\n";
    fs::create_directories(dir_ / "test/p");
    for (int i = 0; i < cases; ++i) std::ofstream(dir_ / "test/p" / ("c" + std::to_string(i) + ".json")) << "{}";
  }
  ~Suite() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string policy() const { return (dir_ / "p.kelvane").string(); }

 private:
  fs::path dir_;
};

// A worker pool that gets fewer threads than it asks for, or none, or is
// capped, still runs every case once and finishes the runs in order.
TEST(RunInOrder, RunsEverythingWithTheThreadsItGets) {
  const Suite suite(kMaxWorkers + 20);
  Result<TestPolicy> policy = LoadTestPolicy(suite.policy());
  ASSERT_TRUE(policy.ok()) << policy.error().Message();
  struct Case {
    const char* name;
    int workers;
    int grant;  // how many threads the starter gives before it refuses
  } cases[] = {
      {"none to be had", 8, 0},
      {"two of eight", 8, 2},
      {"far more than the cap", 1 << 30, 1 << 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunOptions opts;
    std::vector<std::unique_ptr<PolicyRun>> runs;
    for (int i = 0; i < 3; ++i) runs.push_back(std::make_unique<PolicyRun>(*policy, opts));
    std::atomic<int> started{0};
    auto starter = [&](std::function<void()> fn) -> Result<std::thread> {
      if (started >= c.grant) return CannotStartThread(EAGAIN);
      ++started;
      return StartThread(std::move(fn));
    };
    std::vector<PolicyRun*> finished;
    RunInOrder(runs, c.workers, [&](PolicyRun& r) { finished.push_back(&r); }, starter);
    EXPECT_LE(started, kMaxWorkers);
    ASSERT_EQ(finished.size(), runs.size());
    for (size_t i = 0; i < runs.size(); ++i) {
      EXPECT_EQ(finished[i], runs[i].get());
      const PolicyResult r = runs[i]->Finish();
      EXPECT_EQ(r.Status, PolicyStatus::kPass);
      EXPECT_EQ(r.Cases.size(), static_cast<size_t>(kMaxWorkers + 20));
    }
  }
}

}  // namespace
}  // namespace kelvane::command
