#ifndef KELVANE_ENGINE_SOURCE_H_
#define KELVANE_ENGINE_SOURCE_H_

// Source is what a Policy and a Module share: a parsed file, its compiled
// program and the ready state with its lock protocol.
//
// Lock protocol: Lock() hands the caller a not-ready object exclusively, or
// a ready one shared. The exclusive holder sets the file and calls
// SetReady(), which compiles it and downgrades the hold to shared. A shared
// holder may call ResetReady() to get the object back exclusively; two
// resetters are served one after the other. Unlock() releases whichever
// hold the caller has.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "base/error.h"
#include "lang/ast/ast.h"
#include "lang/token/fileset.h"
#include "runtime/eval/eval.h"
#include "sdk/host_value.h"

namespace kelvane::engine {

// PolicyImport is a policy's own configuration of one import.
struct PolicyImport {
  sdk::HostValue Config;
  uint64_t Hash = 0;  // 0: not computed yet
};

class Source {
 public:
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;
  virtual ~Source() = default;

  const std::shared_ptr<ast::File>& File() const { return file_; }
  const std::shared_ptr<token::FileSet>& FileSet() const { return fileSet_; }
  const std::string& Name() const { return name_; }
  bool Ready() const { return ready_.load() == 1; }
  // Doc is the text of the file's leading documentation comment.
  std::string Doc() const;
  std::shared_ptr<const eval::Compiled> Compiled() const { return compiled_; }
  const std::map<std::string, PolicyImport>& Imports() const { return imports_; }

  // The setters are for the exclusive holder of a not-ready object.
  void SetName(std::string name) { name_ = std::move(name); }
  void SetFile(std::shared_ptr<ast::File> file, std::shared_ptr<token::FileSet> fset) {
    file_ = std::move(file);
    fileSet_ = std::move(fset);
  }
  void SetImport(const std::string& name, sdk::HostValue config) {
    imports_[name] = PolicyImport{std::move(config), 0};
  }

  Error SetReady();
  void ResetReady();
  void Lock();
  void Unlock();
  // MarshalJSON is the name as a JSON string.
  std::string MarshalJSON() const;

 protected:
  explicit Source(bool isPolicy) : isPolicy_(isPolicy) {}
  virtual void onReady() {}

 private:
  const bool isPolicy_;
  std::shared_mutex rwmutex_;
  std::atomic<uint32_t> ready_{0};
  std::mutex readyLock_;
  std::shared_ptr<const eval::Compiled> compiled_;
  std::map<std::string, PolicyImport> imports_;
  std::string name_;
  std::shared_ptr<ast::File> file_;
  std::shared_ptr<token::FileSet> fileSet_;
};

// EnforcementLevel: "advisory", "soft-mandatory", "hard-mandatory", or any
// other text, kept as it is.
using EnforcementLevel = std::string;
inline const EnforcementLevel kAdvisory = "advisory";
inline const EnforcementLevel kSoftMandatory = "soft-mandatory";
inline const EnforcementLevel kHardMandatory = "hard-mandatory";

class Policy final : public Source {
 public:
  Policy() : Source(true) {}
  const EnforcementLevel& Level() const { return level_; }
  void SetLevel(EnforcementLevel level) { level_ = std::move(level); }
  void SetPolicy(std::shared_ptr<ast::File> file, std::shared_ptr<token::FileSet> fset) {
    SetFile(std::move(file), std::move(fset));
  }

 private:
  void onReady() override {
    if (level_.empty()) level_ = kHardMandatory;
  }
  EnforcementLevel level_;
};

class Module final : public Source {
 public:
  Module() : Source(false) {}
  void SetModule(std::shared_ptr<ast::File> file, std::shared_ptr<token::FileSet> fset) {
    SetFile(std::move(file), std::move(fset));
  }
};

}  // namespace kelvane::engine

#endif  // KELVANE_ENGINE_SOURCE_H_
