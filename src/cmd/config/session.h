#ifndef KELVANE_CMD_CONFIG_SESSION_H_
#define KELVANE_CMD_CONFIG_SESSION_H_

// Session is one parsed policy made ready in an engine the way a host
// would make it: with the standard imports, the mock data and the plugins
// of a configuration, and the given modules. The engine, its live imports
// and its plugin processes last as long as the session, so the policy can
// be evaluated again and again at the cost of the evaluation alone.
//
// A Session is used by one thread at a time; the configuration it was
// opened with must outlive it.

#include <map>
#include <memory>
#include <string>

#include "base/error.h"
#include "cmd/config/config.h"
#include "engine/kelvane.h"

namespace kelvane::config {

class Session {
 public:
  // Open builds the engine and sets the modules and the policy ready; the
  // error is the message that an evaluation's trace would show for it.
  static Result<std::unique_ptr<Session>> Open(const Config& cfg, const std::shared_ptr<ast::File>& file,
                                               const std::map<std::string, Module>& modules,
                                               const std::shared_ptr<token::FileSet>& fset,
                                               const EvalLimits& limits);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Eval evaluates the policy once.
  engine::EvalResult Eval(const engine::EvalOpts& opts);

 private:
  Session() = default;

  std::unique_ptr<engine::Kelvane> engine_;
  std::shared_ptr<engine::Policy> policy_;  // held (see engine::Source) while the session lasts
};

}  // namespace kelvane::config

#endif  // KELVANE_CMD_CONFIG_SESSION_H_
