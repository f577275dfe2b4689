// Stress: eight threads evaluate policies on one engine while another
// thread keeps changing the import configuration and the reaper runs every
// second. Built with ThreadSanitizer by `make stress`; it fails on any
// failed evaluation (and TSan fails it on any race).
//
//   engine_stress [seconds]   (default 10)

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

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
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  auto cfg = configWith(0);
  auto k = engine::Kelvane::New(&cfg);
  if (!k.ok()) return 2;
  engine::Kelvane& eng = **k;

  const char* sources[] = {
      "import \"strings\"\nmain = rule { strings.has_prefix(\"abc\", \"a\") }",
      "import \"units\"\nnums = [1, 2, 3]\nmain = rule { all nums as n { n * units.kilobyte > 0 } }",
      "f = func(n) { return n + 1 }\nmain = rule { f(1) == 2 and length(\"ab\") == 2 }",
  };
  std::vector<std::shared_ptr<engine::Policy>> policies;
  for (int i = 0; i < 3; ++i) {
    auto c = engine::CompileSource("p" + std::to_string(i) + ".kelvane", sources[i]);
    if (!c.ok()) {
      std::fprintf(stderr, "compile: %s\n", c.error().Message().c_str());
      return 2;
    }
    auto p = eng.GetPolicy("p" + std::to_string(i));
    p->SetPolicy(c->file, c->fileSet);
    if (Error err = p->SetReady()) {
      std::fprintf(stderr, "ready: %s\n", err.Message().c_str());
      return 2;
    }
    p->Unlock();
  }

  std::atomic<bool> stop{false};
  std::atomic<long> evaluations{0}, failures{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < 8; ++t) {
    workers.emplace_back([&, t] {
      engine::EvalOpts opts;
      opts.Trace = (t % 2) == 0;
      while (!stop.load()) {
        auto p = eng.GetPolicy("p" + std::to_string(t % 3));
        engine::EvalResult r = eng.Eval({p}, &opts);
        p->Unlock();
        ++evaluations;
        if (!r.Result) {
          ++failures;
          std::fprintf(stderr, "failed: %s\n", r.Err.Message().c_str());
        }
      }
    });
  }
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
  eng.Close();
  std::printf("%ld evaluations, %ld failed\n", evaluations.load(), failures.load());
  return failures.load() == 0 && evaluations.load() > 0 ? 0 : 1;
}
