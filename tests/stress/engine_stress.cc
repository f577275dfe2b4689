// Stress: eight threads evaluate policies on one engine while another
// thread keeps changing the import configuration, the reaper runs every
// second, and a plugin import's process is killed every second. Built with
// ThreadSanitizer by `make stress`; it fails on any failed evaluation that
// does not use the plugin, on a failure of the plugin's policy that is not
// a plugin error, on an evaluation that hangs, and when the plugin's
// policy never passes again after a kill (and TSan fails it on any race).
// Beside them, the test command runs a tree of policies with its cases on
// four threads, over and over, and must write what a run of one case at a
// time writes.
//
//   engine_stress [seconds]   (default 10)

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "cmd/command/test.h"
#include "cmd/command/ui.h"
#include "cmd/plugins/host.h"
#include "engine/kelvane.h"
#include "imports/stdlib/stdlib.h"

using namespace kelvane;

namespace {

engine::Config configWith(int generation) {
  engine::Config c;
  c.ImportReapTTL = absl::Seconds(1);
  for (const auto& [name, make] : imports::stdlib::Imports()) {
    engine::Import imp;
    imp.Func = [f = make]() -> Result<std::shared_ptr<sdk::Import>> { return f(); };
    c.Imports[name] = imp;
  }
  (void)generation;  // a new factory each time: every entry is replaced
  engine::Import tp;  // an equal description each time: the entry stays
  tp.Path = KELVANE_TEST_PLUGIN;
  tp.Args = {"serve"};
  c.Imports["tp"] = tp;
  c.Plugins = plugins::NewHost();
  return c;
}

// testTree writes policies with test cases (passing, failing, erroring,
// printing, with globals, mocks and a module) into a new directory.
std::string testTree() {
  char tmpl[] = "/tmp/kelvane_stress.XXXXXX";
  const std::string dir = ::mkdtemp(tmpl);
  auto write = [&](const std::string& name, const std::string& text) { std::ofstream(dir + "/" + name) << text; };
  ::mkdir((dir + "/test").c_str(), 0755);
  for (const char* p : {"a", "b"}) {
    const std::string name = p;
    write(name + ".kelvane",
          "import \"m\"\nimport \"lib\"\nprint(g.who)\n"
          "main = rule { all g.items as i { lib.positive(i) } and m.on and lib.twice(1) == 2 and 10 / g.div > 1 }\n");
    // The module's function records nodes of the module's program in the
    // traces, inside a quantifier.
    write("lib" + name + ".kelvane",
          "twice = func(n) { return n * 2 }\npositive = func(i) { return i > 0 or i == -100 }\n");
    ::mkdir((dir + "/test/" + name).c_str(), 0755);
    for (int c = 0; c < 6; ++c) {
      write("test/" + name + "/case" + std::to_string(c) + ".json",
            "{\"global\": {\"g\": {\"who\": \"case " + std::to_string(c) + "\", \"items\": [1, 2, " +
                std::to_string(c - 2) + "], \"div\": " + std::to_string(c % 3) +
                "}}, \"mock\": {\"m\": {\"on\": true}, \"lib\": \"../../lib" + name +
                ".kelvane\"}, \"test\": {\"main\": " + (c % 2 ? "true" : "false") + "}}");
    }
  }
  return dir;
}

// runTests runs the test command over dir and returns what it wrote.
std::string runTests(const std::string& dir, const std::string& parallel) {
  char* buf = nullptr;
  size_t size = 0;
  std::FILE* out = ::open_memstream(&buf, &size);
  command::Meta meta{.ui = std::make_shared<command::BasicUi>(out)};
  const int code = command::TestCommand(meta).Run({"-color=false", "-verbose", "-parallel", parallel, dir});
  std::fclose(out);
  std::string text(buf, size);
  std::free(buf);
  return std::to_string(code) + "\n" + text;
}

// killChildren kills this process's children with SIGKILL: the plugin.
int killChildren() {
  int killed = 0;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return 0;
  while (dirent* d = ::readdir(proc)) {
    const int pid = std::atoi(d->d_name);
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::string(d->d_name) + "/stat");
    std::string line;
    std::getline(stat, line);
    // pid (comm) state ppid ...
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    int ppid = 0;
    std::sscanf(line.c_str() + close + 1, " %*c %d", &ppid);
    if (ppid == ::getpid() && ::kill(pid, SIGKILL) == 0) ++killed;
  }
  ::closedir(proc);
  return killed;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  // The plugin is built with ThreadSanitizer too, but it is not what this
  // test examines: its reports would end it, which here looks like a kill.
  ::setenv("TSAN_OPTIONS", "report_bugs=0", 1);
  auto cfg = configWith(0);
  auto k = engine::Kelvane::New(&cfg);
  if (!k.ok()) return 2;
  engine::Kelvane& eng = **k;

  const char* sources[] = {
      "import \"strings\"\nmain = rule { strings.has_prefix(\"abc\", \"a\") }",
      "import \"units\"\nnums = [1, 2, 3]\nmain = rule { all nums as n { n * units.kilobyte > 0 } }",
      "f = func(n) { return n + 1 }\nmain = rule { f(1) == 2 and length(\"ab\") == 2 }",
      "import \"tp\"\nmain = rule { tp.values.int == -7 and tp.echo(\"x\") == \"x\" }",
  };
  constexpr int kPolicies = 4;
  constexpr int kPluginPolicy = 3;
  std::vector<std::shared_ptr<engine::Policy>> policies;
  for (int i = 0; i < kPolicies; ++i) {
    auto c = engine::CheckSource("p" + std::to_string(i) + ".kelvane", sources[i]);
    if (!c.ok()) {
      std::fprintf(stderr, "compile: %s\n", c.error().Message().c_str());
      return 2;
    }
    auto p = eng.GetPolicy("p" + std::to_string(i));
    p->SetPolicy(c->File, c->FileSet);
    if (Error err = p->SetReady()) {
      std::fprintf(stderr, "ready: %s\n", err.Message().c_str());
      return 2;
    }
    p->Unlock();
  }

  std::atomic<bool> stop{false};
  std::atomic<long> evaluations{0}, failures{0}, pluginPasses{0}, pluginErrors{0};
  // Each worker's last progress, in seconds since the start: a worker that
  // stops moving is a hang.
  const auto start = std::chrono::steady_clock::now();
  auto now = [&] {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
  };
  std::vector<std::atomic<long>> progress(8);
  std::vector<std::thread> workers;
  for (int t = 0; t < 8; ++t) {
    workers.emplace_back([&, t] {
      engine::EvalOpts opts;
      opts.Trace = (t % 2) == 0;
      for (long i = 0; !stop.load(); ++i) {
        // Every other evaluation of every worker uses the plugin.
        const int which = (i % 2) == 0 ? kPluginPolicy : static_cast<int>((t + i) % 3);
        auto p = eng.GetPolicy("p" + std::to_string(which));
        engine::EvalResult r = eng.Eval({p}, &opts);
        p->Unlock();
        ++evaluations;
        progress[t].store(now());
        if (which == kPluginPolicy) {
          if (r.Result) {
            ++pluginPasses;
            continue;
          }
          const std::string msg = r.Err.Message();
          if (msg.find("rpc error: code = ") != std::string::npos || msg.find("plugin") != std::string::npos) {
            ++pluginErrors;
            continue;
          }
        }
        if (!r.Result) {
          ++failures;
          std::fprintf(stderr, "failed: %s\n", r.Err.Message().c_str());
        }
      }
    });
  }
  std::thread killer([&] {
    long killed = 0;
    while (!stop.load()) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      killed += killChildren();
    }
    std::printf("%ld plugin processes killed\n", killed);
  });
  std::thread watchdog([&] {
    while (!stop.load()) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      for (int t = 0; t < 8; ++t) {
        if (now() - progress[t].load() > 30) {
          std::fprintf(stderr, "worker %d has not finished an evaluation for 30 seconds\n", t);
          std::_Exit(1);
        }
      }
    }
  });
  const std::string tree = testTree();
  const std::string expected = runTests(tree, "1");
  std::atomic<long> testRuns{0};
  std::thread tester([&] {
    while (!stop.load()) {
      const std::string got = runTests(tree, "4");
      ++testRuns;
      if (got != expected) {
        ++failures;
        std::fprintf(stderr, "test -parallel 4 wrote:\n%s\ninstead of:\n%s\n", got.c_str(), expected.c_str());
      }
    }
  });
  std::thread changer([&] {
    for (int g = 1; !stop.load(); ++g) {
      if (Error err = eng.SetConfig(configWith(g))) std::fprintf(stderr, "config: %s\n", err.Message().c_str());
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  stop.store(true);
  for (auto& w : workers) w.join();
  changer.join();
  tester.join();
  killer.join();
  watchdog.join();
  // After the last kill the plugin must come back.
  auto p = eng.GetPolicy("p" + std::to_string(kPluginPolicy));
  engine::EvalResult last = eng.Eval({p}, nullptr);
  p->Unlock();
  if (!last.Result) std::fprintf(stderr, "after the kills: %s\n", last.Err.Message().c_str());
  eng.Close();
  std::printf("%ld evaluations, %ld failed; the plugin's policy passed %ld times and met %ld plugin errors; "
              "%ld parallel test runs\n",
              evaluations.load(), failures.load(), pluginPasses.load(), pluginErrors.load(), testRuns.load());
  std::filesystem::remove_all(tree);
  return failures.load() == 0 && evaluations.load() > 0 && pluginPasses.load() > 0 && testRuns.load() > 0 &&
                 last.Result && expected.find("FAIL") != std::string::npos
             ? 0
             : 1;
}
