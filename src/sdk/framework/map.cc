/*
 * Collects a namespace's answers through a HostMapBuilder, so a key listed twice is asked twice,
 * yet has one entry holding the later answer.
 */
#include "sdk/framework/map.h"

#include "sdk/host_map.h"

namespace kelvane::sdk::framework {

Result<HostValue> MapFromKeys(Namespace& ns, std::span<const std::string> keys) {
  HostMapBuilder b(keys.size());
  for (const std::string& k : keys) {
    Result<HostValue> v = ns.Get(k);
    if (!v.ok()) return v.error();
    b.Set(HostValue::String(k), std::move(v).value());
  }
  return b.Build(HostType::Of(HostKind::kString), HostType::Any());
}

}  // namespace kelvane::sdk::framework
