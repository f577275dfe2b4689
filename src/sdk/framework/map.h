#ifndef KELVANE_SDK_FRAMEWORK_MAP_H_
#define KELVANE_SDK_FRAMEWORK_MAP_H_

#include <span>
#include <string>

#include "base/error.h"
#include "sdk/framework/import.h"
#include "sdk/host_value.h"

namespace kelvane::sdk::framework {

// MapFromKeys asks ns for each key in order and returns a map from string
// to any with each answer under its key (nothing stays nothing); the first
// error ends it and is returned. Authors of Map namespaces build AsMap
// with it.
Result<HostValue> MapFromKeys(Namespace& ns, std::span<const std::string> keys);

}  // namespace kelvane::sdk::framework

#endif  // KELVANE_SDK_FRAMEWORK_MAP_H_
