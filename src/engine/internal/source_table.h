#ifndef KELVANE_ENGINE_INTERNAL_SOURCE_TABLE_H_
#define KELVANE_ENGINE_INTERNAL_SOURCE_TABLE_H_

// SourceTable holds the engine's policies, or its modules, by name. Get
// makes an entry on first use; entries are handed out locked (see Source).

#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "base/error.h"

namespace kelvane::engine {

template <class T>
class SourceTable {
 public:
  // Get returns the entry named name, locked, and makes it when there is
  // none. admit runs under the table's write lock whenever name was not
  // found at first look, before it is looked up again: an error from it is
  // returned and nothing is made.
  template <class Admit>
  Result<std::shared_ptr<T>> Get(const std::string& name, Admit admit) {
    std::shared_ptr<T> found;
    {
      std::shared_lock l(mu_);
      if (auto it = entries_.find(name); it != entries_.end()) found = it->second;
    }
    if (!found) {
      std::unique_lock l(mu_);
      if (Error err = admit()) return err;
      if (auto it = entries_.find(name); it != entries_.end()) {
        found = it->second;
      } else {
        auto made = std::make_shared<T>();
        made->Lock();
        made->SetName(name);
        entries_[name] = made;
        return made;
      }
    }
    found->Lock();
    return found;
  }

  // Names lists the entries' names in order.
  std::vector<std::string> Names() {
    std::vector<std::string> out;
    Each([&](const std::string& name, const T&) { out.push_back(name); });
    return out;
  }

  // Each calls fn(name, entry) for every entry in order, under the read
  // lock: fn must not come back to the table.
  template <class Fn>
  void Each(Fn fn) {
    std::shared_lock l(mu_);
    for (const auto& [name, entry] : entries_) fn(name, *entry);
  }

  // Invalidate removes the entry named name, once whoever holds it has
  // let it go.
  void Invalidate(const std::string& name) {
    std::unique_lock l(mu_);
    auto it = entries_.find(name);
    if (it == entries_.end()) return;
    it->second->Lock();
    it->second->Unlock();
    entries_.erase(it);
  }

 private:
  std::map<std::string, std::shared_ptr<T>> entries_;
  std::shared_mutex mu_;
};

}  // namespace kelvane::engine

#endif  // KELVANE_ENGINE_INTERNAL_SOURCE_TABLE_H_
