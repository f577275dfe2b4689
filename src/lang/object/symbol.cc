/*
 * Gives each distinct name a number, its position in a process-wide list of strings, and turns
 * numbers back into names. One mutex guards both directions.
 */
#include "lang/object/symbol.h"

#include <cassert>
#include <deque>
#include <mutex>
#include <string>

#include "absl/container/flat_hash_map.h"

namespace kelvane::object {
namespace {

class SymbolTable {
 public:
  Symbol Intern(std::string_view name) {
    std::lock_guard<std::mutex> lock(mu_);
    if (auto it = ids_.find(name); it != ids_.end()) return it->second;
    // A deque never moves its elements, so the views into them stay valid.
    const std::string& stored = names_.emplace_back(name);
    const Symbol s{static_cast<uint32_t>(names_.size() - 1)};
    // The key must view the stored copy, not the argument, whose buffer may be gone after the
    // call.
    ids_.emplace(stored, s);
    return s;
  }

  std::string_view Name(Symbol s) {
    std::lock_guard<std::mutex> lock(mu_);
    assert(static_cast<size_t>(s) < names_.size());
    // The view outlives the lock because stored names are never changed or removed.
    return names_[static_cast<size_t>(s)];
  }

 private:
  std::mutex mu_;
  std::deque<std::string> names_;
  absl::flat_hash_map<std::string_view, Symbol> ids_;
};

SymbolTable& table() {
  static auto* t = new SymbolTable();  // never destroyed: symbols outlive exit
  return *t;
}

}  // namespace

Symbol Intern(std::string_view name) { return table().Intern(name); }

std::string_view SymbolName(Symbol s) { return table().Name(s); }

}  // namespace kelvane::object
