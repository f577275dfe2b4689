/*
 * Shares live import objects between policy evaluations. A name leads to an Entry, and a
 * configuration hash leads from there to an Instance, which Acquire builds on first demand through
 * initImport and Configure. PolicyImporter collects leases during one evaluation and gives them
 * back in its destructor, and Reap passes over leased instances. The registry lock is taken before
 * an entry's lock; calls that add or drop entries hold it exclusively, while Acquire and Reap
 * share it for their whole run, so the Entry references they use stay valid.
 */
#include "engine/internal/registry.h"

#include <mutex>

#include "base/error_list.h"
#include "base/text.h"
#include "engine/config_hash.h"

namespace kelvane::engine {
namespace {

// Because std::function has no equality, an entry with a factory is rebuilt at every SetConfig
// that names it, and its instances are closed even if the caller passes the same map again.
bool sameDescription(const Import& a, const Import& b) {
  if (a.Func || b.Func) return false;  // a factory is never equal to another
  return a.Path == b.Path && a.Args == b.Args && a.Env == b.Env && ConfigEqual(a.Config, b.Config);
}

// Close is an optional interface, found by dynamic_cast; an import that lacks it counts as closed
// without error.
Error closeImport(const std::shared_ptr<sdk::Import>& imp) {
  if (auto* c = dynamic_cast<sdk::Closer*>(imp.get())) return c->Close();
  return Error();
}

// live tells whether a plugin still answers.
bool live(PluginClient& plugin, absl::Time deadline) {
  // On a client that has already started, this hands back the existing connection or the saved
  // start error. An Error converts to true on failure, hence the negated Ping.
  Result<PluginConnection*> conn = plugin.Client(deadline);
  return conn.ok() && !(*conn)->Ping(deadline);
}

}  // namespace

Error Entry::closeLocked() {
  ErrorList errs;
  // Failures are collected rather than returned at once, so one bad Close neither skips the other
  // instances nor keeps the process from being killed. Instances go first, while their process can
  // still take the call.
  for (auto& [hash, in] : ready) errs.Append(closeImport(in->import));
  ready.clear();
  if (plugin != nullptr) {
    plugin->Kill();
    // A null plugin makes the next initImport ask the host for a new client.
    plugin.reset();
  }
  return errs.ToError();
}

Registry::~Registry() { CloseAll(); }

Error Registry::SetConfig(const std::map<std::string, Import>& imports) {
  std::unique_lock l(mu_);
  // The entry lock lives inside this lambda, so it is released before the caller's gone destroys
  // the mutex with the entry.
  auto close = [](Entry& e) {
    std::unique_lock el(e.mu);
    return e.closeLocked();
  };
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (imports.contains(it->first)) {
      ++it;
      continue;
    }
    // The entry leaves the table before it is closed. If closing fails, the early return leaves no
    // half-closed entry behind, and the names not yet reached keep their old description.
    std::unique_ptr<Entry> gone = std::move(it->second);
    it = entries_.erase(it);
    if (Error err = close(*gone)) return err;
  }
  for (const auto& [name, desc] : imports) {
    if (auto it = entries_.find(name); it != entries_.end()) {
      // Skipping here is what keeps the live instances and the plugin process of an unchanged
      // import.
      if (sameDescription(it->second->desc, desc)) continue;
      std::unique_ptr<Entry> gone = std::move(it->second);
      entries_.erase(it);
      if (Error err = close(*gone)) return err;
    }
    // A description whose Config is nothing is not hashed; its instances share the fixed key 3.
    Result<uint64_t> h = desc.Config.IsNothing() ? Result<uint64_t>(uint64_t{3}) : ConfigHash(desc.Config);
    if (!h.ok()) return h.error();
    auto e = std::make_unique<Entry>();
    e->desc = desc;
    e->hash = *h;
    entries_[name] = std::move(e);
  }
  return Error();
}

// A second call finds no instances and no plugin left in the entries, so the destructor can run it
// again after an explicit close.
void Registry::CloseAll() {
  std::unique_lock l(mu_);
  for (auto& [name, e] : entries_) {
    std::unique_lock el(e->mu);
    (void)e->closeLocked();
  }
}

void Registry::Remove(const std::string& name) {
  std::unique_lock l(mu_);
  auto it = entries_.find(name);
  if (it == entries_.end()) return;
  std::unique_ptr<Entry> gone = std::move(it->second);
  entries_.erase(it);
  // Declared after gone, so the lock is released before the entry and its mutex are destroyed.
  std::unique_lock el(gone->mu);
  (void)gone->closeLocked();
}

bool Registry::Has(const std::string& name) {
  std::shared_lock l(mu_);
  return entries_.contains(name);
}

size_t Registry::Instances(const std::string& name) {
  std::shared_lock l(mu_);
  auto it = entries_.find(name);
  if (it == entries_.end()) return 0;
  std::shared_lock el(it->second->mu);
  return it->second->ready.size();
}

// Needs e.mu held for writing, since it may set or reset e.plugin. A factory takes precedence over
// Path.
Result<std::shared_ptr<sdk::Import>> Registry::initImport(const std::string& name, Entry& e,
                                                          absl::Time deadline) {
  if (e.desc.Func) return e.desc.Func();
  if (host_ == nullptr) {
    return Error::New("Import " + text::Quote(name) +
                      " is provided by a plugin executable, and this engine has no plugin host");
  }
  // The client belongs to the entry, not to an instance: further configurations reuse the process
  // and just get another object from Dispense.
  if (e.plugin == nullptr) e.plugin = host_->NewClient({e.desc.Path, e.desc.Args, e.desc.Env});
  Result<PluginConnection*> conn = e.plugin->Client(deadline);
  if (!conn.ok()) {
    // A process that failed to start cannot be started again: the next
    // use starts a new one.
    e.plugin->Kill();
    e.plugin.reset();
    return conn.error();
  }
  return (*conn)->Dispense("import", deadline);
}

// Looks the instance up under a shared entry lock first, then repeats the checks under the
// exclusive lock before building one. The result carries a lease that the caller must give back by
// decrementing leases.
Result<std::shared_ptr<Instance>> Registry::Acquire(const std::string& name,
                                                   const std::map<std::string, PolicyImport>& own,
                                                   absl::Time deadline) {
  std::shared_lock l(mu_);
  auto it = entries_.find(name);
  if (it == entries_.end()) return Error::New("Import " + text::Quote(name) + " is not available");
  Entry& e = *it->second;
  const sdk::HostValue* config = &e.desc.Config;
  uint64_t hash = e.hash;
  // A policy's own configuration replaces the engine's as a whole, and its hash becomes the key:
  // with own {"p", {c, 11}} the lookup uses 11, not e.hash.
  if (auto p = own.find(name); p != own.end()) {
    config = &p->second.Config;
    hash = p->second.Hash;
  }
  // Must run while e.mu is held. Reap rechecks leases under the exclusive lock, so it cannot drop
  // an instance between the lookup and this increment.
  auto lease = [](const std::shared_ptr<Instance>& in) {
    in->leases.fetch_add(1);
    in->Touch();
    return in;
  };
  {
    std::shared_lock el(e.mu);
    if (auto f = e.ready.find(hash); f != e.ready.end()) {
      if (e.plugin == nullptr || live(*e.plugin, deadline)) return lease(f->second);
    }
  }
  // The shared lock cannot be upgraded, so another thread may have built the instance or replaced
  // the plugin in between; that is why both checks are made again.
  std::unique_lock el(e.mu);
  // A plugin that started but stopped answering is ended with its
  // instances, whatever closing them says, and started afresh below.
  if (e.plugin != nullptr) {
    Result<PluginConnection*> conn = e.plugin->Client(deadline);
    if (conn.ok() && (*conn)->Ping(deadline)) (void)e.closeLocked();
  }
  if (auto f = e.ready.find(hash); f != e.ready.end()) return lease(f->second);
  Result<std::shared_ptr<sdk::Import>> imp = initImport(name, e, deadline);
  if (!imp.ok()) return imp.error();
  // An import configured without a configuration gets an empty one.
  const sdk::HostValue empty = sdk::HostValue::Map(sdk::HostType::Of(sdk::HostKind::kString),
                                                   sdk::HostType::Any(), {});
  // Configure runs before the instance is stored, so a rejected configuration leaves nothing in
  // ready and the next Acquire tries again with a new object.
  if (Error err = (*imp)->Configure(config->IsNothing() ? empty : *config)) {
    return Error::New("Error configuring import " + text::Quote(name) + ": " + err.Message());
  }
  auto in = std::make_shared<Instance>();
  in->import = std::move(*imp);
  e.ready[hash] = in;
  return lease(in);
}

// Works in two passes: candidates are gathered under shared entry locks, then each is checked
// again under its entry's exclusive lock. Holding mu_ across both keeps the collected Entry
// pointers valid.
void Registry::Reap(absl::Time cutoff) {
  // The comparison is in whole seconds and strict: a cutoff of 100.7 gives limit 100, so an
  // instance last used at 100 stays and one at 99 goes.
  const int64_t limit = absl::ToUnixSeconds(cutoff);
  std::vector<std::pair<Entry*, uint64_t>> idle;
  std::shared_lock l(mu_);
  for (auto& [name, e] : entries_) {
    std::shared_lock el(e->mu);
    for (auto& [hash, in] : e->ready) {
      if (in->leases.load() == 0 && in->lastUsed.load() < limit) idle.emplace_back(e.get(), hash);
    }
  }
  for (auto& [e, hash] : idle) {
    // Moved out of the map so that Close runs after the entry lock is released and a slow one does
    // not hold up Acquire on this entry. The plugin process itself stays.
    std::shared_ptr<Instance> gone;
    {
      std::unique_lock el(e->mu);
      auto it = e->ready.find(hash);
      // Leased meanwhile: keep it.
      if (it == e->ready.end() || it->second->leases.load() != 0) continue;
      gone = std::move(it->second);
      e->ready.erase(it);
    }
    (void)closeImport(gone->import);
  }
}

PolicyImporter::~PolicyImporter() {
  for (auto& in : leases_) {
    // The time is refreshed before the lease is dropped; the other way round, the reaper could see
    // zero leases with a stale time and close an instance that was just in use.
    in->Touch();
    in->leases.fetch_sub(1);
  }
}

Result<std::shared_ptr<sdk::Import>> PolicyImporter::Import(std::string_view name) {
  Result<std::shared_ptr<Instance>> in =
      registry_.Acquire(std::string(name), policy_.Imports(), deadline_);
  if (!in.ok()) return in.error();
  // Each successful call adds a lease, so importing one name twice holds two, and the destructor
  // returns both.
  leases_.push_back(*in);
  return (*in)->import;
}

}  // namespace kelvane::engine
