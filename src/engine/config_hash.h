#ifndef KELVANE_ENGINE_CONFIG_HASH_H_
#define KELVANE_ENGINE_CONFIG_HASH_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "sdk/host_value.h"

namespace kelvane::engine {

// ConfigHash is a structural hash of a configuration: configurations with
// the same keys and deeply equal values, in any key order, hash equally.
// It is never 0, which marks a hash not computed yet.
Result<uint64_t> ConfigHash(const sdk::HostValue& config);

// ConfigEqual reports whether two configurations are deeply equal.
bool ConfigEqual(const sdk::HostValue& a, const sdk::HostValue& b);

}  // namespace kelvane::engine

#endif  // KELVANE_ENGINE_CONFIG_HASH_H_
