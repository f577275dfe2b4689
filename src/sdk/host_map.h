#ifndef KELVANE_SDK_HOST_MAP_H_
#define KELVANE_SDK_HOST_MAP_H_

// HostMapBuilder collects the entries of a host map with map semantics:
// entries whose keys are equal host values collapse into one, the first
// entry's place and the later entry's value remaining. Keys are equal when
// they have the same kind and equal payloads: numbers compare with ==
// (so a NaN key never equals another, and 0.0 equals -0.0), strings by
// bytes, markers and nothing by kind, references and objects by identity.
// Lists, maps, records and functions cannot be keys.

#include <cstddef>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "sdk/host_value.h"

namespace kelvane::sdk {

// IsValidHostKey reports whether v can be the key of a host map.
bool IsValidHostKey(const HostValue& v);

class HostMapBuilder {
 public:
  explicit HostMapBuilder(size_t capacity = 0);

  // Set adds an entry or replaces the value of an equal key. It returns
  // false, adding nothing, when the key cannot be a host map key.
  bool Set(HostValue key, HostValue value);
  size_t size() const { return entries_.size(); }
  // Build returns the map; the builder is left empty.
  HostValue Build(HostType key, HostType value);

 private:
  struct KeyHash {
    size_t operator()(const HostValue& v) const;
  };
  struct KeyEq {
    bool operator()(const HostValue& a, const HostValue& b) const;
  };

  std::vector<HostMapEntry> entries_;
  absl::flat_hash_map<HostValue, size_t, KeyHash, KeyEq> index_;  // key -> entry
};

}  // namespace kelvane::sdk

#endif  // KELVANE_SDK_HOST_MAP_H_
