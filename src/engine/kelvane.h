#ifndef KELVANE_ENGINE_KELVANE_H_
#define KELVANE_ENGINE_KELVANE_H_

// Kelvane is the embeddable policy engine: it holds policies, modules and
// configured imports, and evaluates lists of policies. It is thread-safe;
// lock order: a table lock before the objects in it, modules before
// imports, imports before a registry entry.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "base/error.h"
#include "engine/plugin_host.h"
#include "engine/result.h"
#include "engine/source.h"
#include "sdk/import.h"

namespace kelvane::engine {

// Import describes one configured import: an in-process factory, or the
// executable of a plugin.
struct Import {
  std::function<Result<std::shared_ptr<sdk::Import>>()> Func;
  std::string Path;
  std::vector<std::string> Args;
  std::vector<std::string> Env;
  sdk::HostValue Config;  // a map from string to any, or nothing
};

struct Config {
  absl::Duration EvalTimeout = absl::ZeroDuration();
  // EvalMemoryLimit caps the memory of one policy's evaluation; past it the
  // evaluation fails with a runtime error. 0: no cap.
  size_t EvalMemoryLimit = 0;
  std::map<std::string, Import> Imports;
  absl::Duration ImportReapTTL = absl::ZeroDuration();
  // Plugins starts the processes of imports described by an executable;
  // without it such imports fail when they are first used.
  std::shared_ptr<PluginHost> Plugins;
};

struct EvalOpts {
  std::map<std::string, sdk::HostValue> Data;  // globals of every policy
  bool Override = false;  // failed soft-mandatory policies are allowed failures
  bool EvalAll = false;   // go on after a failing policy
  bool Trace = false;     // record a trace per policy
  bool CountRuns = false;  // with Trace: count statements run and calls made (trace::Trace::Runs)
  // Explain is asked, for each policy that ended with a result, an
  // undefined result or a runtime error, whether to explain it: the policy
  // is then evaluated again, recording what decided the outcome
  // (EvalPolicyResult::Explanation, and the trace's). Absent: nothing is
  // explained, at no cost.
  std::function<bool(const EvalPolicyResult&)> Explain;
  // Profile measures where each policy's evaluation spends its time
  // (EvalPolicyResult::Profile, and the trace's), at some cost in time.
  bool Profile = false;
};

// Explainable tells whether an evaluation's outcome can be explained: a
// result, an undefined one or a runtime error (not a time-out, say).
bool Explainable(const Result<bool>& r);

class Kelvane {
 public:
  // New makes an engine; config may be absent (a 1s time limit then).
  // The reapers of all engines share one thread of the process, as the
  // time limits of all evaluations share another: when such a thread
  // cannot be started, New fails ("cannot start a thread: %s") and so does
  // an evaluation with a time limit.
  static Result<std::unique_ptr<Kelvane>> New(const Config* config);
  ~Kelvane();

  // Close stops the reaper and closes every configured import.
  Error Close();
  // SetConfig replaces the configured imports, keeping unchanged ones.
  Error SetConfig(const Config& config);

  // GetPolicy finds or makes the policy named id and returns it locked
  // (see Source). Policies lists the names; InvalidatePolicy forgets one,
  // once its holder has let it go.
  std::shared_ptr<Policy> GetPolicy(const std::string& id);
  std::vector<std::string> Policies();
  void InvalidatePolicy(const std::string& id);
  // GetModule is GetPolicy for the module of an import path. A configured
  // import of that path is an error ("module path %q conflicts with
  // existing import"), unless force is set: the module then replaces it.
  Result<std::shared_ptr<Module>> GetModule(const std::string& path, bool force);
  std::vector<std::string> Modules();
  void InvalidateModule(const std::string& path);

  // Eval evaluates ready policies held by the caller, in order.
  EvalResult Eval(const std::vector<std::shared_ptr<Policy>>& policies, const EvalOpts* opts);

  absl::Duration evalTimeout() const;
  absl::Duration importReapTTL() const;

 private:
  Kelvane();

  // The tables, the import registry and the reaper's timer.
  struct State;
  std::unique_ptr<State> s_;
};

// CheckSource parses and checks one policy source, ready for
// Policy::SetPolicy or Module::SetModule; it registers nothing.
struct CheckedSource {
  std::shared_ptr<ast::File> File;
  std::shared_ptr<token::FileSet> FileSet;
};
Result<CheckedSource> CheckSource(const std::string& name, std::string_view source);

}  // namespace kelvane::engine

#endif  // KELVANE_ENGINE_KELVANE_H_
