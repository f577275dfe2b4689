#ifndef KELVANE_SDK_FRAMEWORK_IMPORT_H_
#define KELVANE_SDK_FRAMEWORK_IMPORT_H_

// The import framework: an import author writes namespaces (objects that
// answer keys) and functions, and the framework's Import does the rest of
// the import contract: it walks the keys of each request through them,
// calls functions with their arguments converted to the parameter types,
// expands values that offer Map and normalises the result.
//
// Capabilities are small interfaces that the author's objects implement
// as they need; all are host objects, so namespaces travel as host values
// (HostValue::Object) and are found again with dynamic_cast:
//
//   class units final : public framework::Root, public framework::Namespace {
//    public:
//     Error Configure(const HostValue&) override { return Error(); }
//     Result<HostValue> Get(std::string_view key) override {
//       if (key == "kilobyte") return HostValue::Int64(1024);
//       return HostValue();  // nothing: the key is undefined
//     }
//   };
//   std::shared_ptr<sdk::Import> imp = framework::New(std::make_shared<units>());
//
// Functions are host values made by MakeFunc (func.h).

#include <functional>
#include <memory>
#include <shared_mutex>
#include <span>
#include <string_view>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/time/time.h"
#include "base/error.h"
#include "sdk/host_value.h"
#include "sdk/import.h"

namespace kelvane::sdk::framework {

// Namespace answers keys: a value, nothing when it does not have the key,
// or an error when asking for the key is a mistake.
class Namespace : public virtual HostObject {
 public:
  virtual Result<HostValue> Get(std::string_view key) = 0;
};

// Root is the object handed to the framework. It must also be a Namespace
// (one namespace serves every evaluation) or a NamespaceCreator.
class Root : public virtual HostObject {
 public:
  virtual Error Configure(const HostValue& config) = 0;
};

// NamespaceCreator makes a fresh namespace for each evaluation, which the
// framework keeps until the evaluation's deadline.
class NamespaceCreator : public virtual HostObject {
 public:
  virtual std::shared_ptr<Namespace> NewNamespace() = 0;
};

// Call is a namespace whose keys can be called: Func returns the function
// for a key (a host value of kind func, see MakeFunc), or nothing.
class Call : public virtual Namespace {
 public:
  virtual HostValue Func(std::string_view key) = 0;
};

// Map is a namespace that can give all its keys at once: AsMap returns a
// map from string to any. The framework hands out a Map's map, never the
// namespace itself.
class Map : public virtual Namespace {
 public:
  virtual Result<HostValue> AsMap() = 0;
};

// Import is the framework's implementation of the import contract over a
// root. It may serve several evaluations at once.
class Import final : public sdk::Import {
 public:
  // now tells the time when evaluations' deadlines are compared with it.
  explicit Import(std::shared_ptr<Root> root, std::function<absl::Time()> now = absl::Now);

  Error Configure(const HostValue& config) override;
  Result<std::vector<GetResult>> Get(std::span<const GetReq> reqs) override;

 private:
  struct Entry {
    std::shared_ptr<Namespace> ns;
    absl::Time deadline;
  };

  Result<std::shared_ptr<Namespace>> namespaceFor(const GetReq& req);
  Result<HostValue> get(const GetReq& req);

  std::shared_ptr<Root> root_;
  std::function<absl::Time()> now_;
  // The namespaces of evaluations that are still within their deadline,
  // by execution id. An entry past its deadline is as good as gone: the
  // next request of that evaluation replaces it, and making a namespace
  // sweeps out the rest.
  std::shared_mutex mu_;
  absl::flat_hash_map<uint64_t, Entry> namespaces_;
};

// New returns an Import over root.
std::shared_ptr<sdk::Import> New(std::shared_ptr<Root> root);

}  // namespace kelvane::sdk::framework

#endif  // KELVANE_SDK_FRAMEWORK_IMPORT_H_
