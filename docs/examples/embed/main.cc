// A minimal host of the Kelvane engine: it evaluates one policy file with
// one global value, "role", prints the result and exits with 0 when the
// policy allows, 1 when it does not, 2 when it cannot be loaded.
//
//   embed POLICY [ROLE]

#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "engine/kelvane.h"
#include "engine/standard_imports.h"

namespace engine = kelvane::engine;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: embed POLICY [ROLE]\n";
    return 2;
  }
  std::ifstream file(argv[1]);
  std::stringstream source;
  source << file.rdbuf();
  if (!file) {
    std::cerr << "cannot read " << argv[1] << "\n";
    return 2;
  }

  // An engine with the standard imports (time, strings, ...) and no time
  // limit.
  engine::Config config;
  config.Imports = engine::StandardImports();
  kelvane::Result<std::unique_ptr<engine::Kelvane>> made = engine::Kelvane::New(&config);
  if (!made.ok()) {
    std::cerr << made.error().Message() << "\n";
    return 2;
  }
  engine::Kelvane& kelvane = **made;

  // Parse and check the source, then hand it to the policy "main". The
  // engine returns the policy locked for us; SetReady compiles it.
  kelvane::Result<engine::CheckedSource> checked = engine::CheckSource(argv[1], source.str());
  if (!checked.ok()) {
    std::cerr << checked.error().Message() << "\n";
    return 2;
  }
  std::shared_ptr<engine::Policy> policy = kelvane.GetPolicy("main");
  policy->SetPolicy(checked->File, checked->FileSet);
  if (kelvane::Error err = policy->SetReady()) {
    std::cerr << err.Message() << "\n";
    policy->Unlock();
    return 2;
  }

  // Evaluate with the global value "role" and print the result.
  engine::EvalOpts opts;
  opts.Data["role"] = kelvane::sdk::HostValue::String(argc > 2 ? argv[2] : "guest");
  engine::EvalResult result = kelvane.Eval({policy}, &opts);
  policy->Unlock();
  std::cout << result.String() << "\n";

  kelvane.Close();
  return result.Result ? 0 : 1;
}
