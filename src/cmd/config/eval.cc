// Evaluating one policy the way a host would: an engine with the standard
// imports, the mock data, the plugins and the modules of the configuration.

#include "base/text.h"
#include "cmd/config/config.h"
#include "cmd/config/imports.h"
#include "cmd/config/plugin_loader.h"
#include "engine/kelvane.h"
#include "engine/standard_imports.h"

namespace kelvane::config {

std::shared_ptr<trace::Trace> Config::Eval(const std::shared_ptr<ast::File>& file,
                                           const std::map<std::string, Module>& modules,
                                           const std::shared_ptr<token::FileSet>& fset,
                                           const EvalLimits& limits, bool countRuns,
                                           const std::function<bool(const trace::Trace&)>& explainIf,
                                           bool profile) const {
  auto failed = [](std::string msg) {
    auto tr = std::make_shared<trace::Trace>();
    tr->Err = Error::New(std::move(msg));
    return tr;
  };
  engine::Config ec;
  ec.EvalTimeout = limits.Timeout;
  ec.EvalMemoryLimit = limits.Memory;
  ec.Imports = engine::StandardImports();
  for (const auto& [name, data] : Mock) {
    std::shared_ptr<const json::Document> doc;
    for (const auto& d : Docs) {
      if (&d->Root().document() == &data.document()) doc = d;
    }
    ec.Imports[name] = MockImport(data, doc);
  }
  for (const auto& [name, plugin] : Imports) {
    engine::Import imp;
    imp.Path = plugin.Path;
    imp.Args = plugin.Args;
    imp.Env = plugin.Env;
    imp.Config = plugin.Config;
    ec.Imports[name] = std::move(imp);
  }
  if (!Imports.empty()) ec.Plugins = LoadPluginHost();
  Result<std::unique_ptr<engine::Kelvane>> k = engine::Kelvane::New(&ec);
  if (!k.ok()) return failed(k.error().Message());
  engine::Kelvane& eng = **k;

  std::vector<std::shared_ptr<engine::Source>> held;
  struct Release {
    std::vector<std::shared_ptr<engine::Source>>& held;
    ~Release() {
      for (auto& s : held) s->Unlock();
    }
  } releaser{held};

  for (const auto& [name, m] : modules) {
    Result<std::shared_ptr<engine::Module>> mod = eng.GetModule(name, m.force);
    if (!mod.ok()) return failed("Error configuring module " + text::Quote(name) + ": " + mod.error().Message());
    (*mod)->SetModule(m.File, m.FileSet);
    Error err = (*mod)->SetReady();
    // Released before the evaluation, which takes the module table's lock:
    // the engine's lock order puts the table before the modules in it.
    (*mod)->Unlock();
    if (err) return failed("Error configuring module " + text::Quote(name) + ": " + err.Message());
  }
  std::shared_ptr<engine::Policy> p = eng.GetPolicy("input");
  held.push_back(p);
  p->SetPolicy(file, fset);
  if (Error err = p->SetReady()) return failed("Error configuring policy: " + err.Message());

  engine::EvalOpts opts;
  opts.Data = Global;
  opts.Trace = true;
  opts.CountRuns = countRuns;
  opts.Profile = profile;
  if (explainIf) {
    opts.Explain = [&explainIf](const engine::EvalPolicyResult& r) {
      return r.Trace != nullptr && explainIf(*r.Trace);
    };
  }
  engine::EvalResult r = eng.Eval({p}, &opts);
  if (r.Policies.empty()) return failed(r.Err.Message());
  return r.Policies[0].Trace;
}

}  // namespace kelvane::config
