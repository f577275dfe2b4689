#ifndef KELVANE_CMD_CONFIG_CONFIG_H_
#define KELVANE_CMD_CONFIG_CONFIG_H_

// Config is the JSON document that describes the host a policy runs in:
// mock data of imports ("mock"), plugin imports ("imports"), global values
// ("global") and, in test cases, the expected rule results ("test").

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "absl/time/time.h"
#include "base/error.h"
#include "base/json_document.h"
#include "base/sink.h"
#include "lang/ast/ast.h"
#include "lang/token/fileset.h"
#include "runtime/trace/trace.h"
#include "sdk/host_value.h"

namespace kelvane::config {

struct Import {
  std::string Path;
  std::vector<std::string> Args;
  std::vector<std::string> Env;
  sdk::HostValue Config;
};

// ModuleConfig is a policy file used as the import of its name.
struct ModuleConfig {
  std::string Path;
  bool force = false;
};

struct Module {
  std::shared_ptr<ast::File> File;
  std::shared_ptr<token::FileSet> FileSet;
  bool force = false;
};

// ModuleCache keeps parsed module files by path, so that a file used by
// several test cases is parsed once.
class ModuleCache {
 public:
  void Add(const std::string& path, std::shared_ptr<ast::File> file) { files_[path] = std::move(file); }
  std::shared_ptr<ast::File> Lookup(const std::string& path) const {
    auto it = files_.find(path);
    return it == files_.end() ? nullptr : it->second;
  }

 private:
  std::map<std::string, std::shared_ptr<ast::File>> files_;
};

// EvalLimits bound one evaluation; zero means no limit.
struct EvalLimits {
  absl::Duration Timeout = absl::ZeroDuration();
  size_t Memory = 0;

  // Budget gives a sink that a trace is written to the same limits, from
  // now: the time limit, and for a sink that keeps the text in memory
  // (inMemory) the memory limit as its size.
  void Budget(io::Sink& out, bool inMemory) const;
};

struct Config {
  // Mock holds the mock data per import name: objects of the document,
  // which doc keeps alive.
  std::map<std::string, json::Node> Mock;
  std::vector<std::shared_ptr<const json::Document>> Docs;  // the documents Mock points into
  std::map<std::string, Import> Imports;
  std::map<std::string, ModuleConfig> Modules;
  std::map<std::string, sdk::HostValue> Global;
  std::map<std::string, bool> Test;

  // Merge returns a configuration with the entries of both; other wins on
  // equal names. Either may be absent.
  static Config Merge(const Config* a, const Config* b);

  // ParseModules parses the module files (relative paths are taken from
  // wd) into fset. It returns the modules that parsed, and an error list of
  // those that did not.
  std::map<std::string, Module> ParseModules(const std::shared_ptr<token::FileSet>& fset,
                                             ModuleCache* cache, const std::string& wd,
                                             Error& err);

  // Eval evaluates one parsed policy with these imports, modules and
  // globals, within limits, and returns its trace; countRuns also counts
  // the statements run and the calls made in it (trace::Trace::Runs).
  // explainIf, when given, is asked with the trace whether to explain the
  // outcome (trace::Trace::Explanation): the policy is then evaluated again.
  // profile measures where the evaluation spends its time
  // (trace::Trace::Profile).
  std::shared_ptr<trace::Trace> Eval(const std::shared_ptr<ast::File>& file,
                                     const std::map<std::string, Module>& modules,
                                     const std::shared_ptr<token::FileSet>& fset,
                                     const EvalLimits& limits = {}, bool countRuns = false,
                                     const std::function<bool(const trace::Trace&)>& explainIf = {},
                                     bool profile = false) const;
};

// ParseJSON reads the first JSON value of text as a configuration.
Result<Config> ParseJSON(std::string_view text);
// ReadJSONFile reads the file at path as ParseJSON reads text, without a
// second copy of the text; file errors are those of file::ReadFile.
Result<Config> ReadJSONFile(const std::string& path);

// ModuleErrorFormat is the text of the module error list: at most ten
// errors are shown.
std::string ModuleErrorFormat(const std::vector<Error>& errs);

}  // namespace kelvane::config

#endif  // KELVANE_CMD_CONFIG_CONFIG_H_
