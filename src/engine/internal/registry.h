#ifndef KELVANE_ENGINE_INTERNAL_REGISTRY_H_
#define KELVANE_ENGINE_INTERNAL_REGISTRY_H_

// The engine's import registry, behind its public header: one entry per configured import, one live instance
// per distinct configuration, created on first use and reaped when idle.
// An instance handed to an evaluation is leased until the evaluation ends,
// and the reaper only closes instances without a lease.

#include <atomic>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "engine/kelvane.h"
#include "engine/plugin_host.h"
#include "runtime/importer/importer.h"

namespace kelvane::engine {

struct Instance {
  std::shared_ptr<sdk::Import> import;
  std::atomic<int64_t> lastUsed{0};  // seconds since the epoch
  std::atomic<int> leases{0};
  void Touch() { lastUsed.store(absl::ToUnixSeconds(absl::Now())); }
};

struct Entry {
  std::shared_mutex mu;
  Import desc;
  uint64_t hash = 0;
  std::map<uint64_t, std::shared_ptr<Instance>> ready;
  // The process of a plugin import, from its first instance until the
  // entry is closed.
  std::unique_ptr<PluginClient> plugin;

  // closeLocked drops every instance, closing those that offer Close, and
  // ends the plugin process; the caller holds mu for writing. It returns
  // the instances' close failures as one error list.
  Error closeLocked();
};

class Registry {
 public:
  // host starts the processes of plugin imports; without one, a plugin
  // import fails when it is first used.
  explicit Registry(std::shared_ptr<PluginHost> host = nullptr) : host_(std::move(host)) {}
  ~Registry();

  // SetConfig replaces the configured imports, keeping the unchanged ones;
  // it stops at the first entry that fails to close.
  Error SetConfig(const std::map<std::string, Import>& imports);
  // CloseAll closes every entry and keeps it configured.
  void CloseAll();
  // Remove drops and closes the entry name, if there is one.
  void Remove(const std::string& name);
  bool Has(const std::string& name);
  // Acquire returns a leased instance of name for a policy with its own
  // import configurations; deadline is the evaluation's, which bounds the
  // start of a plugin and its first calls.
  Result<std::shared_ptr<Instance>> Acquire(const std::string& name,
                                            const std::map<std::string, PolicyImport>& own,
                                            absl::Time deadline = absl::InfiniteFuture());
  // Reap closes the instances without a lease that were last used before
  // cutoff.
  void Reap(absl::Time cutoff);
  size_t Instances(const std::string& name);

 private:
  Result<std::shared_ptr<sdk::Import>> initImport(const std::string& name, Entry& e, absl::Time deadline);

  std::shared_ptr<PluginHost> host_;
  std::shared_mutex mu_;  // the engine's imports lock
  std::map<std::string, std::unique_ptr<Entry>> entries_;
};

// PolicyImporter resolves a policy's imports through the registry for one
// evaluation and releases its leases when it is destroyed.
class PolicyImporter final : public kelvane::importer::Importer {
 public:
  PolicyImporter(Registry& r, const Policy& p, absl::Time deadline = absl::InfiniteFuture())
      : registry_(r), policy_(p), deadline_(deadline) {}
  ~PolicyImporter() override;
  Result<std::shared_ptr<sdk::Import>> Import(std::string_view name) override;

 private:
  Registry& registry_;
  const Policy& policy_;
  absl::Time deadline_;
  std::vector<std::shared_ptr<Instance>> leases_;
};

}  // namespace kelvane::engine

#endif  // KELVANE_ENGINE_INTERNAL_REGISTRY_H_
