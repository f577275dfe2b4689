#include "cmd/config/session.h"

#include "base/text.h"
#include "cmd/config/imports.h"
#include "cmd/config/plugin_loader.h"
#include "engine/standard_imports.h"

namespace kelvane::config {

Result<std::unique_ptr<Session>> Session::Open(const Config& cfg, const std::shared_ptr<ast::File>& file,
                                               const std::map<std::string, Module>& modules,
                                               const std::shared_ptr<token::FileSet>& fset,
                                               const EvalLimits& limits) {
  engine::Config ec;
  ec.EvalTimeout = limits.Timeout;
  ec.EvalMemoryLimit = limits.Memory;
  ec.Imports = engine::StandardImports();
  for (const auto& [name, data] : cfg.Mock) {
    std::shared_ptr<const json::Document> doc;
    for (const auto& d : cfg.Docs) {
      if (&d->Root().document() == &data.document()) doc = d;
    }
    ec.Imports[name] = MockImport(data, doc);
  }
  for (const auto& [name, plugin] : cfg.Imports) {
    engine::Import imp;
    imp.Path = plugin.Path;
    imp.Args = plugin.Args;
    imp.Env = plugin.Env;
    imp.Config = plugin.Config;
    ec.Imports[name] = std::move(imp);
  }
  if (!cfg.Imports.empty()) ec.Plugins = LoadPluginHost();
  Result<std::unique_ptr<engine::Kelvane>> k = engine::Kelvane::New(&ec);
  if (!k.ok()) return k.error();
  std::unique_ptr<Session> s(new Session());
  s->engine_ = std::move(*k);
  engine::Kelvane& eng = *s->engine_;

  for (const auto& [name, m] : modules) {
    Result<std::shared_ptr<engine::Module>> mod = eng.GetModule(name, m.force);
    if (!mod.ok()) {
      return Error::New("Error configuring module " + text::Quote(name) + ": " + mod.error().Message());
    }
    (*mod)->SetModule(m.File, m.FileSet);
    Error err = (*mod)->SetReady();
    // Released before the evaluation, which takes the module table's lock:
    // the engine's lock order puts the table before the modules in it.
    (*mod)->Unlock();
    if (err) return Error::New("Error configuring module " + text::Quote(name) + ": " + err.Message());
  }
  s->policy_ = eng.GetPolicy("input");
  s->policy_->SetPolicy(file, fset);
  if (Error err = s->policy_->SetReady()) return Error::New("Error configuring policy: " + err.Message());
  return s;
}

Session::~Session() {
  if (policy_) policy_->Unlock();
}

engine::EvalResult Session::Eval(const engine::EvalOpts& opts) { return engine_->Eval({policy_}, &opts); }

}  // namespace kelvane::config
