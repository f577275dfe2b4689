// The map namespace.

#include "sdk/framework/map.h"

#include <vector>

#include "imports/static/namespaces.h"

namespace kelvane::imports::static_ {

using sdk::HostValue;

Result<HostValue> MapNamespace::Get(std::string_view key) {
  for (const sdk::HostMapEntry& e : objects_.AsMap()) {
    // Scans linearly, so the first entry with the key wins; wrapping here makes a nested map a
    // namespace when it is read.
    if (e.key.kind() == sdk::HostKind::kString && e.key.AsString() == key) return Wrap(e.value);
  }
  return HostValue();
}

Result<HostValue> MapNamespace::AsMap() {
  std::vector<std::string> keys;
  keys.reserve(objects_.AsMap().size());
  // AsString relies on string keys, which isObjectMap checks by the map's key type.
  for (const sdk::HostMapEntry& e : objects_.AsMap()) keys.push_back(e.key.AsString());
  return sdk::framework::MapFromKeys(*this, keys);
}

}  // namespace kelvane::imports::static_
