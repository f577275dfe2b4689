#include "engine/kelvane.h"

#include "base/text.h"
#include "engine/registry.h"
#include "lang/parser/parser.h"
#include "lang/semantic/semantic.h"
#include "imports/static/import.h"

namespace kelvane::engine {

Kelvane::Kelvane() : imports_(std::make_unique<registry>()) {}

Kelvane::~Kelvane() { Close(); }

Result<std::unique_ptr<Kelvane>> Kelvane::New(const Config* config) {
  std::unique_ptr<Kelvane> k(new Kelvane());
  if (config != nullptr) {
    k->imports_ = std::make_unique<registry>(config->Plugins);
    k->importReapTTL_ = config->ImportReapTTL;
    k->evalTimeout_ = config->EvalTimeout;
    k->evalMemoryLimit_ = config->EvalMemoryLimit;
    if (Error err = k->SetConfig(*config)) return err;
  }
  if (k->importReapTTL_ == absl::ZeroDuration()) k->importReapTTL_ = absl::Seconds(60);
  k->reaperThread_ = std::thread([raw = k.get()] { raw->reaper(); });
  return k;
}

void Kelvane::reaper() {
  std::unique_lock l(reaperMu_);
  while (!stop_) {
    if (reaperCv_.wait_for(l, absl::ToChronoNanoseconds(importReapTTL_), [this] { return stop_; })) {
      return;
    }
    l.unlock();
    imports_->Reap(absl::Now() - importReapTTL_);
    l.lock();
  }
}

Error Kelvane::Close() {
  {
    std::lock_guard l(reaperMu_);
    stop_ = true;
  }
  reaperCv_.notify_all();
  if (reaperThread_.joinable()) reaperThread_.join();
  imports_->CloseAll();
  return Error();
}

Error Kelvane::SetConfig(const Config& config) { return imports_->SetConfig(config.Imports); }

std::shared_ptr<Policy> Kelvane::GetPolicy(const std::string& id) {
  std::shared_ptr<Policy> p;
  {
    std::shared_lock l(policiesLock_);
    if (auto it = policies_.find(id); it != policies_.end()) p = it->second;
  }
  if (!p) {
    std::unique_lock l(policiesLock_);
    if (auto it = policies_.find(id); it != policies_.end()) {
      p = it->second;
    } else {
      p = std::make_shared<Policy>();
      p->Lock();
      p->SetName(id);
      policies_[id] = p;
      return p;
    }
  }
  p->Lock();
  return p;
}

std::vector<std::string> Kelvane::Policies() {
  std::shared_lock l(policiesLock_);
  std::vector<std::string> out;
  for (const auto& [id, p] : policies_) out.push_back(id);
  return out;
}

void Kelvane::InvalidatePolicy(const std::string& id) {
  std::unique_lock l(policiesLock_);
  auto it = policies_.find(id);
  if (it == policies_.end()) return;
  it->second->Lock();
  it->second->Unlock();
  policies_.erase(it);
}

Result<std::shared_ptr<Module>> Kelvane::GetModule(const std::string& path, bool force) {
  std::shared_ptr<Module> m;
  {
    std::shared_lock l(modulesLock_);
    if (auto it = modules_.find(path); it != modules_.end()) m = it->second;
  }
  if (!m) {
    std::unique_lock l(modulesLock_);
    if (imports_->Has(path)) {
      if (!force) {
        return Error::New("module path " + text::Quote(path) + " conflicts with existing import");
      }
      imports_->Remove(path);
    }
    if (auto it = modules_.find(path); it != modules_.end()) {
      m = it->second;
    } else {
      m = std::make_shared<Module>();
      m->Lock();
      m->SetName(path);
      modules_[path] = m;
      return m;
    }
  }
  m->Lock();
  return m;
}

std::vector<std::string> Kelvane::Modules() {
  std::shared_lock l(modulesLock_);
  std::vector<std::string> out;
  for (const auto& [path, m] : modules_) out.push_back(path);
  return out;
}

void Kelvane::InvalidateModule(const std::string& path) {
  std::unique_lock l(modulesLock_);
  auto it = modules_.find(path);
  if (it == modules_.end()) return;
  it->second->Lock();
  it->second->Unlock();
  modules_.erase(it);
}

EvalResult Kelvane::Eval(const std::vector<std::shared_ptr<Policy>>& policies,
                         const EvalOpts* options) {
  static const EvalOpts kNone;
  const EvalOpts& opts = options != nullptr ? *options : kNone;
  EvalResult result;
  bool hardFail = false;

  std::map<std::string, eval::Module, std::less<>> modules;
  {
    std::shared_lock l(modulesLock_);
    for (const auto& [path, m] : modules_) {
      if (m->Ready()) modules[path] = eval::Module{m->Compiled()};
    }
  }

  for (const std::shared_ptr<Policy>& p : policies) {
    auto heap = std::make_shared<object::Heap>(evalMemoryLimit_);
    object::Scope* scope = heap->NewScope(eval::Universe(*heap));
    for (const auto& [name, value] : opts.Data) {
      Result<object::Value> v = imports::static_::NewObject(*heap, value);
      if (!v.ok()) {
        result.Result = false;
        result.Err = Error::New("couldn't convert data " + text::Quote(name) +
                                " to Kelvane object: " + v.error().Message());
        return result;
      }
      scope->Set(object::Intern(name), *v);
    }
    const absl::Time deadline =
        evalTimeout_ > absl::ZeroDuration() ? absl::Now() + evalTimeout_ : absl::InfiniteFuture();
    importer imp(*imports_, *p, deadline);
    std::shared_ptr<trace::Trace> tr = opts.Trace ? std::make_shared<trace::Trace>() : nullptr;
    if (tr != nullptr && opts.CountRuns) tr->CountRuns();
    Result<bool> r = eval::Eval({p->Compiled(), heap, scope, &imp, &modules, evalTimeout_, tr.get()});
    EvalPolicyResult pr{p, r.ok() && *r, false, r.error(), tr};
    result.Policies.push_back(pr);
    EvalPolicyResult& last = result.Policies.back();
    if (last.Result && last.Err) {
      result.Result = false;
      result.Err = Error::New("Kelvane resulted in true but raised an error: " + last.Err.Message());
      return result;
    }
    if (last.Result) continue;
    const EnforcementLevel& level = p->Level();
    if (level == kAdvisory) {
      last.AllowedFailure = true;
      continue;
    }
    if (level == kSoftMandatory) {
      if (opts.Override) {
        last.AllowedFailure = true;
        continue;
      }
      if (!hardFail && opts.EvalAll) result.CanOverride = true;
    } else if (level == kHardMandatory) {
      result.CanOverride = false;
      hardFail = true;
    }
    result.Result = false;
    if (last.Err) result.Err = last.Err;
    if (!opts.EvalAll) return result;
  }
  return result;
}

Result<Compiled> CompileSource(const std::string& name, std::string_view source) {
  auto fset = std::make_shared<token::FileSet>();
  parser::FileResult r = parser::ParseFile(*fset, name, source);
  if (r.err) return r.err;
  if (Error err = semantic::Check({r.file.get(), fset.get(), {}})) return err;
  return Compiled{r.file, fset};
}

}  // namespace kelvane::engine
