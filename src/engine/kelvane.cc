#include "engine/kelvane.h"

#include "base/text.h"
#include "base/timer.h"
#include "engine/internal/registry.h"
#include "engine/internal/source_table.h"
#include "lang/parser/parser.h"
#include "lang/semantic/semantic.h"
#include "imports/static/import.h"

namespace kelvane::engine {

struct Kelvane::State {
  std::unique_ptr<Registry> imports_ = std::make_unique<Registry>();
  absl::Duration importReapTTL_ = absl::ZeroDuration();
  absl::Duration evalTimeout_ = absl::Seconds(1);
  size_t evalMemoryLimit_ = 0;
  SourceTable<Policy> policies_;
  SourceTable<Module> modules_;

  Timer reaper_;  // closes idle import instances every importReapTTL_
};

namespace {

// reaperTimers drives the reapers of all engines, on one thread for the
// whole process, apart from the evaluations' time limits: closing a
// plugin's instance may wait for the plugin. It is never destroyed, so
// that engines closed while the process exits find it in place.
TimerService& reaperTimers() {
  static TimerService& timers = *new TimerService();
  return timers;
}

}  // namespace

Kelvane::Kelvane() : s_(std::make_unique<State>()) {}

absl::Duration Kelvane::evalTimeout() const { return s_->evalTimeout_; }
absl::Duration Kelvane::importReapTTL() const { return s_->importReapTTL_; }

Kelvane::~Kelvane() { Close(); }

Result<std::unique_ptr<Kelvane>> Kelvane::New(const Config* config) {
  std::unique_ptr<Kelvane> k(new Kelvane());
  if (config != nullptr) {
    k->s_->imports_ = std::make_unique<Registry>(config->Plugins);
    k->s_->importReapTTL_ = config->ImportReapTTL;
    k->s_->evalTimeout_ = config->EvalTimeout;
    k->s_->evalMemoryLimit_ = config->EvalMemoryLimit;
    if (Error err = k->SetConfig(*config)) return err;
  }
  if (k->s_->importReapTTL_ == absl::ZeroDuration()) k->s_->importReapTTL_ = absl::Seconds(60);
  Result<Timer> reaper = reaperTimers().Every(absl::ToChronoNanoseconds(k->s_->importReapTTL_),
                                              [s = k->s_.get()] { s->imports_->Reap(absl::Now() - s->importReapTTL_); });
  if (!reaper.ok()) return reaper.error();
  k->s_->reaper_ = std::move(*reaper);
  return k;
}

Error Kelvane::Close() {
  s_->reaper_.Stop();
  s_->imports_->CloseAll();
  return Error();
}

Error Kelvane::SetConfig(const Config& config) { return s_->imports_->SetConfig(config.Imports); }

std::shared_ptr<Policy> Kelvane::GetPolicy(const std::string& id) {
  return *s_->policies_.Get(id, [] { return Error(); });
}

std::vector<std::string> Kelvane::Policies() { return s_->policies_.Names(); }

void Kelvane::InvalidatePolicy(const std::string& id) { s_->policies_.Invalidate(id); }

Result<std::shared_ptr<Module>> Kelvane::GetModule(const std::string& path, bool force) {
  // A module takes the place of an import of its path only when forced.
  return s_->modules_.Get(path, [&] {
    if (!s_->imports_->Has(path)) return Error();
    if (!force) return Error::New("module path " + text::Quote(path) + " conflicts with existing import");
    s_->imports_->Remove(path);
    return Error();
  });
}

std::vector<std::string> Kelvane::Modules() { return s_->modules_.Names(); }

void Kelvane::InvalidateModule(const std::string& path) { s_->modules_.Invalidate(path); }

bool Explainable(const Result<bool>& r) {
  if (r.ok()) return true;
  return r.error().As<eval::EvalError>() != nullptr || r.error().As<eval::UndefError>() != nullptr;
}

EvalResult Kelvane::Eval(const std::vector<std::shared_ptr<Policy>>& policies,
                         const EvalOpts* options) {
  static const EvalOpts kNone;
  const EvalOpts& opts = options != nullptr ? *options : kNone;
  EvalResult result;
  bool hardFail = false;

  std::map<std::string, eval::Module, std::less<>> modules;
  s_->modules_.Each([&](const std::string& path, const Module& m) {
    if (m.Ready()) modules[path] = eval::Module{m.Compiled()};
  });

  // evalOnce evaluates a policy once; a global that cannot be made a value
  // sets dataErr.
  auto evalOnce = [&](Policy& p, trace::Trace* tr, explain::Explanation* explanation, profile::Profile* prof,
                      Error& dataErr) -> Result<bool> {
    const absl::Time deadline =
        s_->evalTimeout_ > absl::ZeroDuration() ? absl::Now() + s_->evalTimeout_ : absl::InfiniteFuture();
    PolicyImporter imp(*s_->imports_, p, deadline);
    Result<bool> r = false;
    try {
      // The universe and the globals live in the evaluation's heap, within
      // its memory limit.
      auto heap = std::make_shared<object::Heap>(s_->evalMemoryLimit_);
      object::Scope* scope = heap->NewScope(eval::Universe(*heap));
      for (const auto& [name, value] : opts.Data) {
        Result<object::Value> v = imports::static_::NewObject(*heap, value);
        if (!v.ok()) {
          dataErr = Error::New("couldn't convert data " + text::Quote(name) +
                               " to Kelvane object: " + v.error().Message());
          return false;
        }
        scope->Set(object::Intern(name), *v);
      }
      r = eval::Eval({.Compiled = p.Compiled(),
                      .Heap = heap,
                      .Scope = scope,
                      .Importer = &imp,
                      .Modules = &modules,
                      .Timeout = s_->evalTimeout_,
                      .Trace = tr,
                      .Explain = explanation,
                      .Profile = prof});
    } catch (const std::bad_alloc& e) {
      const eval::Compiled& c = *p.Compiled();
      r = Error::Make<eval::EvalError>(eval::OutOfMemory(e), c.fileSet(), c.file()->Pos());
      if (tr != nullptr) {  // the evaluation never started: a trace of no rules
        tr->Rules.emplace();
        tr->Err = r.error();
      }
    }
    return r;
  };

  // explainOnce evaluates a policy again to explain its first result.
  auto explainOnce = [&](Policy& p, const Result<bool>& first) -> std::shared_ptr<const explain::Explanation> {
    auto out = std::make_shared<explain::Explanation>();
    Error dataErr;
    const Result<bool> again = evalOnce(p, nullptr, out.get(), nullptr, dataErr);
    // An import that answers differently the second time, or a limit reached
    // only then, leaves an explanation of another result: none is better.
    const bool same = again.ok() == first.ok() &&
                      (again.ok() ? *again == *first
                                  : (again.error().As<eval::EvalError>() != nullptr) ==
                                        (first.error().As<eval::EvalError>() != nullptr));
    if (dataErr || !same || !Explainable(again)) return nullptr;
    return out;
  };

  for (const std::shared_ptr<Policy>& p : policies) {
    std::shared_ptr<trace::Trace> tr = opts.Trace ? std::make_shared<trace::Trace>() : nullptr;
    if (tr != nullptr && opts.CountRuns) tr->CountRuns();
    Error dataErr;
    std::shared_ptr<profile::Profile> prof = opts.Profile ? std::make_shared<profile::Profile>() : nullptr;
    Result<bool> r = evalOnce(*p, tr.get(), nullptr, prof.get(), dataErr);
    if (dataErr) {
      result.Result = false;
      result.Err = dataErr;
      return result;
    }
    EvalPolicyResult pr{.Policy = p, .Result = r.ok() && *r, .Err = r.error(), .Trace = tr, .Profile = prof};
    if (tr != nullptr) tr->Profile = prof;
    if (opts.Explain && Explainable(r) && opts.Explain(pr)) {
      pr.Explanation = explainOnce(*p, r);
      if (tr != nullptr) tr->Explanation = pr.Explanation;
    }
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

// Stops at the parse error, so semantic checks see a file that parsed. The FileSet used for
// parsing is returned with the file so that both stay alive together.
Result<CheckedSource> CheckSource(const std::string& name, std::string_view source) {
  auto fset = std::make_shared<token::FileSet>();
  parser::FileResult r = parser::ParseFile(*fset, name, source);
  if (r.err) return r.err;
  if (Error err = semantic::Check({r.file.get(), fset.get(), {}})) return err;
  return CheckedSource{.File = r.file, .FileSet = fset};
}

}  // namespace kelvane::engine
