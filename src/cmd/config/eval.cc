// Evaluating one policy the way a host would: an engine with the standard
// imports, the mock data, the plugins and the modules of the configuration.

#include "cmd/config/config.h"
#include "cmd/config/session.h"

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
  Result<std::unique_ptr<Session>> session = Session::Open(*this, file, modules, fset, limits);
  if (!session.ok()) return failed(session.error().Message());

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
  engine::EvalResult r = (*session)->Eval(opts);
  if (r.Policies.empty()) return failed(r.Err.Message());
  return r.Policies[0].Trace;
}

}  // namespace kelvane::config
