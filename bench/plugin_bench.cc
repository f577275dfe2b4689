// What a plugin import costs: one Get through a running plugin process
// (steady state, in this process), and whole `kelvane apply` runs of one
// policy whose import is served by the plugin or by mock data.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "launcher/client.h"
#include "sdk/rpc/serve.h"

// Measures plugin access at two scales. The Get benchmark keeps one client connected and repeats a
// single request, while the two apply benchmarks start a kelvane process per pass and wait for it
// to exit. Those two share applyWith and the files written by workDir, and differ only in the
// config that says how the import tp is served.
extern char** environ;

namespace kelvane {
namespace {

launcher::ClientConfig pluginConfig() {
  launcher::ClientConfig c;
  c.MagicCookieKey = sdk::rpc::kMagicCookieKey;
  c.MagicCookieValue = sdk::rpc::kMagicCookieValue;
  c.Path = KELVANE_TEST_PLUGIN;
  c.Args = {"serve"};
  c.Log = launcher::Logger("plugin", launcher::Level::kTrace, [](std::string_view) {});
  return c;
}

void BM_PluginGet(benchmark::State& state) {
  launcher::Client client(pluginConfig());
  Result<launcher::GRPCClient*> rpc = client.Connect();
  if (!rpc.ok()) return state.SkipWithError(rpc.error().Message().c_str());
  Result<std::shared_ptr<sdk::Import>> imp = (*rpc)->Dispense("import", absl::InfiniteFuture());
  // Connecting, dispensing and configuring all come before the loop, so the time covers Get calls
  // alone.
  if (Error err = (*imp)->Configure(sdk::HostValue::Map(sdk::HostType::Of(sdk::HostKind::kString),
                                                         sdk::HostType::Any(), {}))) {
    return state.SkipWithError(err.Message().c_str());
  }
  sdk::GetReq req;
  req.ExecId = 1;
  req.KeyId = 42;
  req.Keys = {"values", "int"};
  for (auto _ : state) {
    Result<std::vector<sdk::GetResult>> r = (*imp)->Get(std::span(&req, 1));
    if (!r.ok()) return state.SkipWithError(r.error().Message().c_str());
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_PluginGet)->Unit(benchmark::kMicrosecond);

// A policy with ten lookups of the import, and its import served either
// way.
const std::string& workDir() {
  static const std::string dir = [] {
    // mkdtemp replaces the X's in place, so the template has to be a writable array.
    char templ[] = "/tmp/kelvane-plugin-bench-XXXXXX";
    std::string d = ::mkdtemp(templ);
    // Each ofstream is a temporary that closes at the end of its statement, so the file is flushed
    // before a child process reads it.
    std::ofstream(d + "/policy.kelvane") << "import \"tp\"\n"
                                            "main = rule { all [1, 2, 3, 4, 5, 6, 7, 8, 9, 10] as i {\n"
                                            "  tp.values.int + i > -7 } }\n";
    std::ofstream(d + "/plugin.json") << "{\"imports\": {\"tp\": {\"path\": \"" KELVANE_TEST_PLUGIN
                                         "\", \"args\": [\"serve\"]}}}\n";
    // With int at -7 the smallest sum is -7 + 1 = -6, still above -7, so all ten elements pass and
    // none ends the quantifier early.
    std::ofstream(d + "/mock.json") << "{\"mock\": {\"tp\": {\"values\": {\"int\": -7}}}}\n";
    return d;
  }();
  return dir;
}

void applyWith(benchmark::State& state, const std::string& config) {
  const std::string dir = workDir();
  const std::string cfg = dir + "/" + config, policy = dir + "/policy.kelvane";
  // The array borrows from cfg and policy, which must outlive the loop, and ends in the null that
  // posix_spawn needs.
  const char* argv[] = {KELVANE_BINARY, "apply", "-color=false", "-config", cfg.c_str(), policy.c_str(), nullptr};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  for (auto _ : state) {
    pid_t pid;
    if (posix_spawn(&pid, KELVANE_BINARY, &fa, nullptr, const_cast<char**>(argv), environ) != 0) {
      return state.SkipWithError("cannot start kelvane");
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal has no exit code, so WIFEXITED is tested first.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return state.SkipWithError("kelvane did not pass");
  }
  posix_spawn_file_actions_destroy(&fa);
}

void BM_ApplyWithPlugin(benchmark::State& state) { applyWith(state, "plugin.json"); }
void BM_ApplyWithMock(benchmark::State& state) { applyWith(state, "mock.json"); }
// The work happens in a child process, whose CPU time is not counted here, so wall time is what
// shows the cost of a run.
BENCHMARK(BM_ApplyWithPlugin)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ApplyWithMock)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kelvane

BENCHMARK_MAIN();
